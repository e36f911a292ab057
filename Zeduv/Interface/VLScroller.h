#pragma once
// The kit's scroller: a slim rounded thumb on no track and without arrow buttons, in the ink of
// the pane it sits on (light on dark panes, dark on light ones). It hides itself: the thumb
// shows while the view scrolls or the pointer rests on the scroller, and fades out after a
// short pause. `install` gives a scroll area kit scrollers in place of Qt's own; every
// scrolling view of the application uses it.
#include "Zeduv/Interface/KeyedAnimations.h"

#include <QScrollBar>

#include <memory>

class QAbstractScrollArea;

namespace zeduv {

class KitTimer;

class VLScroller : public QScrollBar {
    Q_OBJECT
public:
    explicit VLScroller(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~VLScroller() override;

    // Both scrollers of `area` become kit scrollers; its scroll bar policies stay as they were.
    static void install(QAbstractScrollArea* area);

    // How much of the thumb shows, 0 (hidden) to 1.
    double thumbOpacity() const { return opacity_; }
    // Shows the thumb and starts the pause after which it fades.
    void flash();

    static constexpr int thickness = 10;   // the room the scroller takes beside the view
    static constexpr double thumbWidth = 6;
    static constexpr int idleMs = 900;
    static constexpr int fadeMs = 250;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void sliderChange(SliderChange change) override;
    // The thumb as painted is the one the pointer drags; a press beside it pages toward it.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF thumbRect() const;
    double along(const QPointF& point) const;
    void setThumbOpacity(double opacity);
    void scheduleFade();

    double opacity_ = 0;
    bool hovered_ = false;
    double grab_ = -1;  // where in the thumb it was pressed, while dragged
    KeyedAnimations animations_;
    std::shared_ptr<KitTimer> idle_;
};

}  // namespace zeduv
