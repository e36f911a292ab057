#pragma once
// A push button whose layout box is exactly its drawn area: a disc in its fill colour with
// a symbol tinted on it (the play/pause button of a card's player).
#include "Zeduv/Interface/DynamicColor.h"
#include "Zeduv/Interface/VLColor.h"

#include <QImage>
#include <QPushButton>

#include <memory>
#include <string>

namespace zeduv {

class SquareIconButton : public QPushButton {
public:
    explicit SquareIconButton(QWidget* parent = nullptr);

    void setSymbol(const std::string& name, double pointSize);
    const std::string& symbol() const { return symbol_; }
    void setColors(const DynamicColor& fill, const DynamicColor& tint);
    void setCornerRadius(double radius);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    std::shared_ptr<const QImage> glyph_;
    double glyphSize_ = 11;
    DynamicColor fill_ = VLColor::accentSoft();
    DynamicColor tint_ = VLColor::onAccent();
    double radius_ = 0;
};

}  // namespace zeduv
