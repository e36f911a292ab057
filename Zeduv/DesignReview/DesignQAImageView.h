#pragma once
// An image shown scaled to fit its frame, proportions kept, and the tray's way of drawing a
// template image: its shape in one colour.
#include <QColor>
#include <QImage>
#include <QWidget>

namespace zeduv {

class DesignQAImageView : public QWidget {
public:
    explicit DesignQAImageView(QImage image, QWidget* parent = nullptr);

    // `image`'s shape filled with `color`, at its own size and pixel ratio.
    static QImage templateTinted(const QImage& image, const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_;
};

}  // namespace zeduv
