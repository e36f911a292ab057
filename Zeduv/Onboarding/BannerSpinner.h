#pragma once
// The permissions banner's indicator: a turning ring while the step waits, a filled dot
// once everything is granted.
#include <QColor>
#include <QWidget>

namespace zeduv {

class VLSpinnerRing;

class BannerSpinner : public QWidget {
    Q_OBJECT
public:
    explicit BannerSpinner(QWidget* parent = nullptr);

    VLSpinnerRing* ring() const { return ring_; }
    void setDotVisible(bool visible);
    bool isDotVisible() const { return dotVisible_; }
    void setDotColor(const QColor& color);
    const QColor& dotColor() const { return dotColor_; }
    // The dot's frame: the bounds inset by 20 % on every side.
    QRectF dotRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    VLSpinnerRing* ring_ = nullptr;
    bool dotVisible_ = false;
    QColor dotColor_;
};

}  // namespace zeduv
