#pragma once
// The base of the small popovers that open from the quick-access orb: a dark card with a
// tail pointing at the anchor, in a floating panel 40 wider and 49 taller than the card
// (a 20 margin for the shadow, 9 more for the tail). It places itself above the anchor
// when it fits (tail down), else below (tail up), springs in while its rows fade in one
// after another, and closes on Escape, a click outside it, or dismiss(); then onDismissed.
//
// Subclasses put their content into card() (a layout on it decides its height), override
// the hooks, and call sizeToFitCard() after their content changes. A popover takes the
// keyboard only when it holds a text field (holdsTextField); otherwise Escape comes from a
// global grab held while it is shown. Dismissal gives the focus back to the window that had it.
#include "Zeduv/Interface/FloatingPanel.h"
#include "Zeduv/Interface/KeyedAnimations.h"
#include "kit/PopoverTailGeometry.h"

#include <QPixmap>
#include <QPointer>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScreen;
class QWindow;

namespace zeduv {

class OrbPopoverContentView;
class KitTimer;

class VLOrbPopover : public FloatingPanel {
public:
    static const QColor& fieldBackground();  // #332c66
    static const QColor& fieldFocusRing();   // #a76cff at 0.6

    explicit VLOrbPopover(double cardWidth, bool holdsTextField = false, QWidget* parent = nullptr);
    ~VLOrbPopover() override;

    std::function<void()> onDismissed;

    QWidget* card() const { return card_; }
    double cardWidth() const { return cardWidth_; }
    kit::PopoverTailDirection tailDirection() const { return tailDirection_; }
    double arrowCenterOffset() const { return arrowOffset_; }
    bool isDismissing() const { return isDismissing_; }
    int openToken() const { return openToken_; }

    // Anchor in screen points (y up); the screen whose visible frame holds the popover.
    void show(const QRectF& anchorPoints, QScreen* screen);
    void dismiss();
    // Sizes the panel to the card's fitting height; re-places it at its last anchor when shown.
    void sizeToFitCard();
    // Places the panel beside the anchor (the orb moved to another screen, for one).
    void place(const QRectF& anchorPoints, QScreen* screen);

    // A press anywhere on the desktop (global Qt coordinates): outside the panel's frame and
    // outside every window of ours, it dismisses (on the next turn of the event loop).
    void handleOutsideClick(const QPoint& globalPosition);

    // Where the card and the tail are in the panel (what takes clicks).
    QRect cardRect() const;
    QRect arrowRect() const;
    double alpha() const { return alpha_; }
    // The card's transform as painted now (identity at rest).
    QTransform presentationTransform() const { return transform_; }
    bool isSpringing() const;

    // Without a compositor the window is clipped to the card and its tail.
    QRegion shapeRegion() const override;

    // The card laid out for a review render.
    QWidget* renderCard();

protected:
    virtual bool isReduceMotion() const;
    virtual void popoverWillShow() {}
    virtual void popoverDidShow() {}
    virtual void popoverDidDismiss() {}
    virtual std::vector<QWidget*> cascadeViews() const { return {}; }

    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void applyTail(kit::PopoverTailDirection direction);
    void layoutCard();
    void animateIn();
    void animateOut(std::function<void()> completion);
    void setAlpha(double alpha);
    void setTransform(const QTransform& transform);
    void installMonitors();
    void removeMonitors();

    double cardWidth_;
    QWidget* card_;
    OrbPopoverContentView* content_;
    kit::PopoverTailDirection tailDirection_ = kit::PopoverTailDirection::down;
    double arrowOffset_ = 0;
    std::optional<QRectF> lastAnchor_;
    QPointer<QScreen> lastScreen_;
    int openToken_ = 0;
    bool isDismissing_ = false;
    double alpha_ = 1;
    QTransform transform_;
    QPixmap snapshot_;
    bool paintingSnapshot_ = false;
    KeyedAnimations animations_;
    std::vector<std::shared_ptr<KitTimer>> cascadeTimers_;
    QPointer<QWindow> previousFocus_;
    struct Monitors;
    std::unique_ptr<Monitors> monitors_;
};

}  // namespace zeduv
