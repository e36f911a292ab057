/*
 * Declares a capsule badge widget. Its Style is a small value of a kind plus an optional colour
 * pair, built only through static factories. The widget keeps its text, style and kit badge size,
 * and reports a size measured from its text.
 */
#pragma once
// A capsule with a short bold text: a status or kind marker beside a title.
#include "Zeduv/Interface/DynamicColor.h"
#include "kit/ControlMetrics.h"

#include <QFont>
#include <QWidget>

#include <optional>

namespace zeduv {

class VLBadge : public QWidget {
    Q_OBJECT
public:
    class Style {
    public:
        enum class Kind { custom, aiStyle, aiFailed, recommended, active, pinned, neutral };
        static Style custom(DynamicColor background, DynamicColor foreground);
        static Style aiStyle() { return Style(Kind::aiStyle); }
        static Style aiFailed() { return Style(Kind::aiFailed); }
        static Style recommended() { return Style(Kind::recommended); }
        static Style active() { return Style(Kind::active); }
        static Style pinned() { return Style(Kind::pinned); }
        static Style neutral() { return Style(Kind::neutral); }

        Kind kind() const { return kind_; }
        // The fill (none for the aiStyle gradient) and the text colour.
        std::optional<DynamicColor> fill() const;
        DynamicColor textColor() const;

    private:
        // Private, so only the factories build a Style, and a custom one always has both colours.
        explicit Style(Kind kind) : kind_(kind) {}
        Kind kind_;
        std::optional<DynamicColor> background_;
        std::optional<DynamicColor> foreground_;
    };
    using Size = kit::BadgeSize;

    VLBadge(const QString& text, Style style, Size size, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    const Style& style() const { return style_; }
    Size badgeSize() const { return size_; }

    QFont textFont() const;
    QSizeF textSize() const;
    QRectF labelFrame() const;  // where the text sits
    // Half the height, so the ends are round whatever the height is.
    double cornerRadius() const { return height() / 2.0; }

    QSize sizeHint() const override;
    // Equal to the preferred size, so the badge is not shrunk below its text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Style style_;
    Size size_;
};

}  // namespace zeduv
