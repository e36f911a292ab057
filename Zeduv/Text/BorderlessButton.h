#pragma once
// A borderless button drawn as its title or as a system symbol alone, in a tint colour: the
// delete crosses of the rows, the "edit it" and "show all" links. Plain text only.
#include "Zeduv/Interface/DynamicColor.h"
#include "Zeduv/Interface/SymbolImage.h"

#include <QAbstractButton>

#include <optional>
#include <string>

namespace zeduv {

class BorderlessButton : public QAbstractButton {
public:
    explicit BorderlessButton(const QString& title, QWidget* parent = nullptr);
    // A symbol button of `size` (the image is drawn `pointSize` large, centred).
    BorderlessButton(std::string symbol, double pointSize, SymbolImage::Weight weight, QSize size,
                     QWidget* parent = nullptr);

    const DynamicColor& tint() const { return tint_; }
    void setTint(const DynamicColor& tint);
    const std::string& symbol() const { return symbol_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DynamicColor tint_;
    std::string symbol_;
    double pointSize_ = 0;
    SymbolImage::Weight weight_ = SymbolImage::Weight::regular;
    std::optional<QSize> fixed_;
};

}  // namespace zeduv
