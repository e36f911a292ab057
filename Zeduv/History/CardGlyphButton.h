#pragma once
// A history card's glyph button: a rounded plate in its fill colour (none for a bare
// button) with a glyph tinted on it, and the kit's tooltip after resting on it. The footer's
// audio, re-transcribe and re-style buttons and the trash card's restore button.
#include "Zeduv/Interface/DynamicColor.h"
#include "Zeduv/Interface/VLTooltipButton.h"

#include <QImage>

#include <memory>
#include <optional>

namespace zeduv {

class CardGlyphButton : public VLTooltipButton {
public:
    explicit CardGlyphButton(QWidget* parent = nullptr);

    void setGlyph(std::shared_ptr<const QImage> glyph, double pointSize);
    void setTint(const DynamicColor& tint);
    void setTint(const QColor& tint);
    void setFill(const std::optional<DynamicColor>& fill);
    void setCornerRadius(double radius);
    // The opacity the whole button is painted at.
    void setAlpha(double alpha);
    double alpha() const { return alpha_; }

    QColor tintColor() const;
    std::optional<QColor> fillColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::shared_ptr<const QImage> glyph_;
    double glyphSize_ = 19;
    std::optional<DynamicColor> tint_;
    QColor fixedTint_;
    std::optional<DynamicColor> fill_;
    double radius_ = 0;
    double alpha_ = 1;
};

}  // namespace zeduv
