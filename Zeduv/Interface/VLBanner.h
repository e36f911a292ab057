#pragma once
// A tinted box with curved corners: a leading mark (an 8 × 8 dot, a glyph, or "✦" for the
// premium kind), an optional bold title, a wrapping message and, for the premium kind with an
// action title, an "upgrade" pill that calls onUpgrade. A title selects the card layout.
// The height follows the width (heightForWidth); the pill keeps its full width.
#include "Zeduv/Interface/DynamicColor.h"
#include "kit/ControlMetrics.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zeduv {

class KitLabel;
class VLButton;

class VLBanner : public QWidget {
    Q_OBJECT
public:
    enum class Kind { info, warning, success, premium, pending };
    using Layout = kit::BannerLayout;

    VLBanner(Kind kind, std::optional<QString> title, const QString& message,
             std::optional<QString> upgradeTitle = std::nullopt, std::optional<QString> glyph = std::nullopt,
             QWidget* parent = nullptr);

    std::function<void()> onUpgrade;

    Kind kind() const { return kind_; }
    Layout shape() const { return shape_; }
    kit::BannerMetrics metrics() const { return kit::bannerMetrics(shape_); }
    DynamicColor tint() const;
    DynamicColor messageColor() const;
    // The mark: the glyph or star text, or none for the dot.
    std::optional<QString> markText() const;
    QRectF markRect() const;
    KitLabel* titleLabel() const { return titleLabel_; }
    KitLabel* messageLabel() const { return messageLabel_; }
    VLButton* upgradePill() const { return upgradePill_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont markFont() const;
    QSizeF markSize() const;
    double textChromeWidth() const;  // everything beside the text column
    double textWidthFor(double width) const;
    double textHeightFor(double textWidth) const;
    void layoutContents();

    Kind kind_;
    Layout shape_;
    bool hasGlyph_ = false;
    QString glyph_;
    KitLabel* titleLabel_ = nullptr;
    KitLabel* messageLabel_ = nullptr;
    VLButton* upgradePill_ = nullptr;
};

}  // namespace zeduv
