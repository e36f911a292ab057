#pragma once
// One round 30 × 30 button of the quick-access capsule. Its face is a 16-pt glyph or a short
// code (the language button's language code); it fills with violet while the pointer is on
// it or while it is pinned (its popover is open). A click runs its primary action; holding
// it for 0.4 s, or a right click released on it, runs its secondary action. It reports
// hovering to its owner, which shows the capsule's tooltip. Main thread only.
#include "Zeduv/Interface/KeyedAnimations.h"
#include "Zeduv/Interface/VLIcon.h"
#include "Zeduv/Overlay/QuickAccessFanAction.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zeduv {

class KitTimer;

class CapsuleIconButton : public QWidget {
    Q_OBJECT
public:
    static constexpr double side = 30;
    static constexpr int holdMs = 400;

    // The face: a glyph, or a text in its place.
    struct Content {
        enum class Kind { glyph, code };
        Kind kind = Kind::glyph;
        VLIcon::Name glyph = VLIcon::Name::capsuleStyle;
        std::string text;

        static Content glyphOf(VLIcon::Name name) { return {Kind::glyph, name, {}}; }
        static Content code(std::string text) { return {Kind::code, VLIcon::Name::capsuleStyle, std::move(text)}; }
        // The same case with the same glyph or the same text.
        friend bool operator==(const Content& a, const Content& b) {
            if (a.kind != b.kind) return false;
            return a.kind == Kind::glyph ? a.glyph == b.glyph : a.text == b.text;
        }
    };

    CapsuleIconButton(QuickAccessFanAction id, VLIcon::Name glyph, std::string tooltip, std::function<void()> action,
                      QWidget* parent = nullptr);
    ~CapsuleIconButton() override;

    QuickAccessFanAction id() const { return id_; }

    const std::string& tooltip() const { return tooltip_; }
    void setTooltip(std::string tooltip);
    const std::optional<std::string>& tooltipDetail() const { return tooltipDetail_; }
    void setTooltipDetail(std::optional<std::string> detail);
    // The tooltip, then ", " and the detail when there is one.
    std::string accessibilityText() const;

    std::function<void(CapsuleIconButton*, bool)> onHoverChange;
    std::function<void()> action;
    std::function<void()> secondaryAction;

    bool isPinned() const { return isPinned_; }
    // A different value applies the fill, animated.
    void setPinned(bool pinned);
    bool isHovered() const { return isHovered_; }
    bool showsFill() const { return showsFill_; }

    const Content& content() const { return content_; }
    // A different content redraws the face.
    void setContent(const Content& content);
    // Replaces the face; a code face rises into place, fades in and flashes when animated.
    void setContent(const Content& content, bool animated);
    bool showsEmptyDot() const { return showsEmptyDot_; }
    void setShowsEmptyDot(bool shows);

    void applyFill(bool animated);
    void applyContent();

    // The alpha the capsule fades the button with.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);

    // ---- What is drawn now (the capsule, tests and renders) ----
    static QColor glyphDefault();  // #b8afe6
    static QColor glyphHover();    // #1b0d33
    static QColor fillColor();     // #a76cff
    double fillOpacity() const { return fillOpacity_; }
    QColor glyphColor() const { return showsFill_ ? glyphHover() : glyphDefault(); }
    bool showsCode() const { return content_.kind == Content::Kind::code; }
    QFont codeFont() const { return codeFont_; }
    // The code label's frame (y down), its rise (y-down offset) and opacity.
    QRectF codeFrame() const;
    double codeRise() const { return codeRise_; }
    double codeOpacity() const { return codeOpacity_; }
    QRectF dotFrame() const;
    // The flash behind the button while a new code lands: its opacity, none when absent.
    std::optional<double> flashOpacity() const { return flashOpacity_; }
    bool holdPending() const;
    KeyedAnimations& animations() { return animations_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);
    void cancelHold();
    void fireHold();
    void mouseUp(const QPointF& position);
    void rightMouseUp(const QPointF& position);
    void playCodeArrival();
    void refreshAccessibleName();
    void repaintFlash();

    QuickAccessFanAction id_;
    std::string tooltip_;
    std::optional<std::string> tooltipDetail_;
    std::shared_ptr<KitTimer> holdTimer_;
    std::shared_ptr<KitTimer> flashRemoval_;
    bool holdFired_ = false;
    bool isPinned_ = false;
    Content content_;
    bool showsEmptyDot_ = false;
    bool isHovered_ = false;
    bool showsFill_ = false;
    bool leftPressed_ = false;
    bool rightPressed_ = false;
    double fillOpacity_ = 0;
    double alpha_ = 1;
    double codeRise_ = 0;
    double codeOpacity_ = 1;
    std::optional<double> flashOpacity_;
    std::shared_ptr<const QImage> glyphMask_;
    QFont codeFont_;
    KeyedAnimations animations_;
};

}  // namespace zeduv
