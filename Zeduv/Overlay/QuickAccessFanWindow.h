#pragma once
// The transparent panel that carries the capsule of actions. The capsule's disc sits exactly
// on the orb; when it opens the orb vanishes and the capsule grows out of its place, when it
// closes it shrinks back and the orb returns. The panel chooses the side the buttons extend
// to, follows the orb while it is dragged (and drags it by the disc), closes on a click in
// another application or Escape in ours, prepares a button for the popover it opens, and
// reports the buttons' actions. It never takes focus. Coordinates are points (origin at the
// bottom left of the primary screen, y up); the panel is placed once per layout through
// OverlayScreens. Main thread only.
#include "Zeduv/Interface/FloatingPanel.h"
#include "Zeduv/Interface/VLIcon.h"
#include "Zeduv/Overlay/CapsuleIconButton.h"
#include "Zeduv/Overlay/OverlayScreens.h"
#include "Zeduv/Overlay/QuickAccessFanAction.h"
#include "kit/LanguageCycle.h"
#include "kit/QuickAccessFanLayout.h"
#include "platform/core/Notifications.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class TranscriptionLanguageStore;
}

namespace zeduv {

class CapsuleView;
class QuickAccessIconWindow;

class QuickAccessFanWindow : public FloatingPanel {
    Q_OBJECT
public:
    using Action = QuickAccessFanAction;
    using Orientation = kit::QuickAccessFanLayout::CapsuleOrientation;

    // What one button is built from.
    struct Template {
        VLIcon::Name glyph = VLIcon::Name::capsuleStyle;
        std::string label;  // the tooltip title
        Action action = Action::style;
        std::optional<CapsuleIconButton::Content> content;  // none: the glyph
        std::optional<std::string> detail;
        bool hasSecondary = false;
    };

    // The panel's content: reports the pointer entering and leaving the panel and paints the
    // capsule's glow, which reaches beyond the capsule.
    class HoverContentView : public QWidget {
    public:
        explicit HoverContentView(QWidget* parent = nullptr);
        std::function<void(bool)> onHoverChange;

    protected:
        void enterEvent(QEnterEvent* event) override;
        void leaveEvent(QEvent* event) override;
        void paintEvent(QPaintEvent* event) override;
    };

    static constexpr double glowInset = 16;
    static constexpr double panelHeight = 114;
    static constexpr double orientationMargin = 24;

    // `languages`: the store the language button reads; null: the process's shared store.
    explicit QuickAccessFanWindow(kit::TranscriptionLanguageStore* languages = nullptr);
    ~QuickAccessFanWindow() override;

    // A button's primary and secondary action with its rectangle on screen (or the zero
    // rectangle); the capsule starts closing; the pointer entered or left the panel.
    std::function<void(Action, kit::ScreenRect)> onAction;
    std::function<void(Action, kit::ScreenRect)> onSecondaryAction;
    std::function<void()> onDismiss;
    std::function<void(bool)> onHoverChange;
    // The active AI style's name for the style button's tooltip.
    std::function<std::optional<std::string>()> activeStyleName;
    QPointer<QuickAccessIconWindow> iconWindow;

    // Opens (or rebuilds) the capsule over the orb centred at `iconCenter`.
    void open(kit::ScreenPoint iconCenter, const OverlayScreen& screen);
    // Closes the capsule with the morph back into the orb.
    void dismiss();
    // Keeps an open capsule on the orb (nothing while closed or closing).
    void moveTo(kit::ScreenPoint iconCenter, const OverlayScreen& screen);

    CapsuleIconButton* button(Action action) const;
    std::optional<kit::ScreenRect> buttonScreenRect(Action action) const;
    // Pins the button and suspends the monitors before a popover opens from it; the anchor.
    std::optional<kit::ScreenRect> prepareForPopover(Action action);

    void installMonitors();
    void removeMonitors();
    bool hasMonitors() const;

    // The disc was pressed, the pointer moved, the button went up (pointer in points).
    void beginDiskDrag(kit::ScreenPoint pointer);
    void continueDiskDrag(kit::ScreenPoint pointer);
    void endDiskDrag();

    void refreshStyleTooltip();
    void refreshLanguageItem(bool animated);

    // ---- The buttons ----
    std::vector<Template> templates() const;
    CapsuleView* makeCapsule(std::vector<Template> templates);
    std::string styleTooltip() const;
    Template languageTemplate() const;
    std::string languageTooltipDetail(const kit::LanguageCycle& cycle) const;
    // "auto": the automatic-detection text; a table code: the language's own name; else the
    // code upper-cased.
    static std::string languageName(const std::string& code);
    kit::LanguageCycle languageCycle() const;
    void fire(Action action);
    void fireSecondary(Action action);

    // The outside-click monitor's handler (a press anywhere, Qt's global coordinates) and the
    // Escape filter's: tests call them as the monitors do.
    void handleOutsideClick(const QPoint& globalPosition);

    // ---- State ----
    CapsuleView* capsule() const { return capsule_; }
    bool isOpen() const { return capsule_ != nullptr; }
    Orientation orientation() const { return orientation_; }
    kit::ScreenPoint lastIconCenter() const { return lastIconCenter_; }
    const std::optional<OverlayScreen>& lastScreen() const { return lastScreen_; }
    kit::ScreenRect frameInPoints() const { return frame_; }
    HoverContentView* contentView() const { return content_; }
    int openToken() const { return openToken_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QPainterPath shapeOutline() const override;

private:
    void applyFrame(kit::ScreenPoint iconCenter, bool animateReflow);
    void discardCapsule(CapsuleView* view);
    void showOrb();
    void dismissSoon();
    kit::TranscriptionLanguageStore& languages() const;
    void report(const std::function<void(Action, kit::ScreenRect)>& callback, Action action, kit::ScreenRect rect);

    kit::TranscriptionLanguageStore* languages_;
    HoverContentView* content_;
    CapsuleView* capsule_ = nullptr;
    std::vector<QPointer<CapsuleView>> closing_;
    platform::core::NotificationCenter::Observer languageObserver_;
    struct Monitors;
    std::unique_ptr<Monitors> monitors_;
    kit::ScreenPoint lastIconCenter_;
    std::optional<OverlayScreen> lastScreen_;
    Orientation orientation_ = Orientation::diskLeft;
    kit::ScreenRect frame_;
    int openToken_ = 0;
};

}  // namespace zeduv
