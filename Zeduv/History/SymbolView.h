#pragma once
// A system symbol drawn in one colour, scaled to fit the view (the card's pin mark, the
// empty history's glyphs).
#include "Zeduv/Interface/SymbolImage.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>
#include <string>

namespace zeduv {

class SymbolView : public QWidget {
public:
    SymbolView(const std::string& name, double pointSize, SymbolImage::Weight weight, QColor color, QWidget* parent = nullptr);

    const std::string& symbol() const { return name_; }
    const QColor& color() const { return color_; }
    double pointSize() const { return pointSize_; }
    bool hasImage() const { return image_ && !image_->isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string name_;
    double pointSize_;
    QColor color_;
    std::shared_ptr<const QImage> image_;
};

}  // namespace zeduv
