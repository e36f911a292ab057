#pragma once
// The pill of action buttons that grows out of the quick-access orb. One end carries the
// disc, a 38-pt circle with the application icon that the capsule window sets on the orb; a
// thin divider separates it from a row of round buttons. It opens by morphing from an
// orb-sized circle around the disc into the full pill and closes by morphing back; every
// outline is a rounded rectangle, animated from the value on screen. It shows its own
// tooltips for its buttons: in a panel of their own while the capsule is on screen, drawn in
// the view itself (and in stillImage) when it is in no window. Main thread only.
#include "Zeduv/Interface/KeyedAnimations.h"
#include "Zeduv/Interface/VLIcon.h"
#include "Zeduv/Overlay/CapsuleIconButton.h"
#include "Zeduv/Overlay/CapsuleTooltipWindow.h"
#include "Zeduv/Overlay/QuickAccessFanAction.h"
#include "kit/QuickAccessFanLayout.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeduv {

class KitTimer;

class CapsuleView : public QWidget {
    Q_OBJECT
public:
    using Orientation = kit::QuickAccessFanLayout::CapsuleOrientation;

    // One button.
    struct Item {
        QuickAccessFanAction id = QuickAccessFanAction::style;
        VLIcon::Name glyph = VLIcon::Name::capsuleStyle;
        std::string tooltip;
        std::function<void()> action;
        std::optional<CapsuleIconButton::Content> content;  // none: the glyph
        std::optional<std::string> detail;
        std::function<void()> secondaryAction;  // empty: none
    };

    // A rounded rectangle in the view's coordinates (y down).
    struct Outline {
        QRectF rect;
        double radius = 0;
        friend bool operator==(const Outline&, const Outline&) = default;
    };

    static constexpr double shadowRadius = 11;
    static constexpr double openShadowOpacity = 0.35;
    static constexpr int tooltipDelayMs = 150;

    // Full pill with visible buttons, the disc on the left; capsuleWidth(n) × 48.
    explicit CapsuleView(std::vector<Item> items, QWidget* parent = nullptr);
    ~CapsuleView() override;

    const std::vector<CapsuleIconButton*>& buttons() const { return buttons_; }
    CapsuleIconButton* button(QuickAccessFanAction id) const;
    int itemCount() const { return itemCount_; }
    Orientation orientation() const { return orientation_; }

    // Stores the orientation and places disc, divider and buttons at once.
    void layoutElements(Orientation orientation);
    // Moves the disc to the other end; buttons and divider slide for 0.2 s when animated.
    void setOrientation(Orientation orientation, bool animated);
    // The orb-sized circle around the disc; buttons and divider invisible.
    void enterCollapsedState();
    void animateMorphOpen();
    // Fades buttons and divider out, the view to `targetAlpha`, morphs back to the circle and
    // then calls `completion` (at once under Reduce Motion).
    void animateMorphDismiss(double targetAlpha, std::function<void()> completion);

    // ---- Tooltips ----
    void presentTooltip(CapsuleIconButton* button);
    void hideTooltip();
    void positionTooltip(CapsuleIconButton* button);
    void handleButtonHover(CapsuleIconButton* button, bool hovering);
    void cancelPendingTooltip();
    bool tooltipVisible() const { return tooltipVisible_; }
    bool tooltipPending() const;
    CapsuleTooltipWindow* tooltipWindow() const { return tooltipWindow_.get(); }
    // The plate in the capsule's coordinates, its texts and its alpha now.
    const CapsuleTooltipWindow::Plate& tooltipPlate() const { return tooltipPlate_; }
    double tooltipAlpha() const { return tooltipAlpha_; }

    // ---- What is drawn now ----
    static QColor borderColor();   // #a76cff at 0.9
    static QColor glowColor();     // #a76cff
    static QColor dividerColor();  // #e9e4ff at 0.15
    Outline pillOutline() const;
    Outline borderOutline() const;
    Outline collapsedCircle(double inset) const;
    const Outline& maskOutline() const { return mask_; }
    const Outline& borderShape() const { return border_; }
    const Outline& shadowOutline() const { return shadow_; }
    double shadowOpacity() const { return shadowOpacity_; }
    double viewAlpha() const { return viewAlpha_; }
    double dividerAlpha() const { return dividerAlpha_; }
    QRect diskFrame() const;
    QRect dividerFrame() const;
    // The background image (twice the size; bright centre at 10 % of the width), made once per size.
    const QImage& gradientImage() const { return gradient_; }
    static QImage makeGradientImage(QSizeF size);
    KeyedAnimations& animations() { return animations_; }

    // The glow around the current outline, painted by whoever holds the capsule (it reaches
    // beyond the view); `origin` is the view's top-left in the painter.
    void paintGlow(QPainter& painter, QPointF origin) const;
    // The capsule as it looks now with its glow and, when shown in the view, its tooltip, on a
    // transparent picture with room around it (twice the density): for still pictures.
    QImage stillImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    class DiskView;
    class DividerView;
    class BorderView;

    void applyFrames(const kit::QuickAccessFanLayout::CapsuleFrames& frames, bool buttonsToo);
    void refreshGradientIfNeeded();
    void morph(const QString& key, Outline CapsuleView::*shown, const Outline& to, int ms, const QEasingCurve& curve);
    QVariantAnimation* animateValue(const QString& key, double CapsuleView::*shown, double to, int ms,
                                    const QEasingCurve& curve);
    void fadeButton(CapsuleIconButton* button, double to, int ms, const QEasingCurve& curve, const QString& key);
    void setDividerAlpha(double alpha);
    void setViewAlpha(double alpha);
    void cancelButtonFades();
    void outlineChanged();
    bool isInWindow() const;
    void setTooltipAlpha(double alpha);
    void tearDownTooltip();
    QRectF pictureRect() const;

    std::vector<CapsuleIconButton*> buttons_;
    Orientation orientation_ = Orientation::diskLeft;
    int itemCount_ = 0;
    DiskView* diskView_ = nullptr;
    DividerView* dividerView_ = nullptr;
    BorderView* borderView_ = nullptr;  // the outline's stroke, above the disc and the buttons
    QImage gradient_;
    QSize gradientSize_;
    Outline mask_;
    Outline border_;
    Outline shadow_;
    double shadowOpacity_ = openShadowOpacity;
    double viewAlpha_ = 1;
    double dividerAlpha_ = 1;
    bool draggingDisk_ = false;
    std::vector<std::shared_ptr<KitTimer>> buttonFades_;
    KeyedAnimations animations_;

    std::unique_ptr<CapsuleTooltipWindow> tooltipWindow_;
    CapsuleTooltipWindow::Plate tooltipPlate_;
    bool tooltipVisible_ = false;
    bool tooltipInView_ = false;
    double tooltipAlpha_ = 0;
    std::shared_ptr<KitTimer> tooltipDelay_;
    KeyedAnimations tooltipAnimations_;
};

}  // namespace zeduv
