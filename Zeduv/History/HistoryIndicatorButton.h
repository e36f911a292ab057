#pragma once
// One glyph chip of a history card's meta row: the engine, the AI style or its failure, an
// incomplete recording or one not transcribed at all, or the folder (a dot when collapsed).
// A plate behind a symbol, a tooltip below after 0.4 s, a spoken label, and an optional
// click action; without an action a click goes on to the card.
#include "Zeduv/Interface/DynamicColor.h"
#include "kit/HistoryCardIndicator.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zeduv {

class HistoryIndicatorButton : public QWidget {
public:
    explicit HistoryIndicatorButton(QWidget* parent = nullptr);

    void configure(const kit::HistoryCardIndicator& indicator, bool collapsed);
    std::function<void()> onClick;
    bool accessibilityPerformPress();

    static constexpr int size = 19;
    static constexpr double hoverDelay = 0.4;

    bool isHovered() const { return hovered_; }
    bool isWarning() const { return warning_; }
    bool isCollapsedFolder() const { return collapsedFolder_; }
    const QString& tooltipTitle() const { return tooltipTitle_; }
    const std::optional<QString>& tooltipDetail() const { return tooltipDetail_; }
    const std::string& symbolName() const { return symbol_; }
    bool showsGlyph() const { return !collapsedFolder_; }
    bool showsDot() const { return collapsedFolder_; }
    // The glyph's (and the dot's) colour, resolved for this view.
    QColor tintColor() const;
    // Plate fill and border (width 0 for none).
    QColor plateFill() const;
    QColor plateBorder() const;
    double plateBorderWidth() const { return warning_ ? 1 : 0; }

    QSize sizeHint() const override { return {size, size}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool event(QEvent* event) override;

private:
    void updateBackground();

    std::string symbol_;
    std::shared_ptr<const QImage> glyph_;
    std::optional<DynamicColor> tint_;
    QColor folderColor_;
    bool hovered_ = false;
    bool warning_ = false;
    bool collapsedFolder_ = false;
    QString tooltipTitle_;
    std::optional<QString> tooltipDetail_;
};

}  // namespace zeduv
