#pragma once
// Small painted pieces shared by the permission cards of the onboarding step and the
// Permissions pane: a rounded box with a fill and a border, and the icon tile (a rounded
// square filled with a tint, the permission's symbol drawn in the state colour).
#include "Zeduv/Interface/DynamicColor.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace zeduv {

class TintedBox : public QWidget {
public:
    explicit TintedBox(QWidget* parent = nullptr) : QWidget(parent) {}

    void setFill(std::optional<DynamicColor> fill);
    void setBorder(std::optional<DynamicColor> color, double width);
    void setCornerRadius(double radius);
    std::optional<QColor> fillColor() const;
    std::optional<QColor> borderColor() const;
    double borderWidth() const { return borderWidth_; }
    double cornerRadius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<DynamicColor> fill_;
    std::optional<DynamicColor> border_;
    double borderWidth_ = 0;
    double radius_ = 0;
};

class SymbolTile : public QWidget {
public:
    static constexpr int side = 38;
    SymbolTile(const std::string& symbolName, const QString& accessibleName, QWidget* parent = nullptr);

    // The tile's fill (the state colour at alpha 0.15) and the symbol's tint.
    void setTint(std::optional<QColor> tint);
    std::optional<QColor> tint() const { return tint_; }
    bool hasSymbol() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::shared_ptr<const QImage> symbol_;
    std::optional<QColor> tint_;
};

// Lets a label wrap inside box layouts: the layouts ask its height for their width only when
// its size policy says so.
void makeWrapping(QWidget* label);

// A colour at a fraction of its own alpha.
QColor withAlpha(QColor color, double alpha);
DynamicColor withAlpha(const DynamicColor& color, double alpha);
// One colour for both appearances.
DynamicColor fixedColor(const QColor& color);

}  // namespace zeduv
