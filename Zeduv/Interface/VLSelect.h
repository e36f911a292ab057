#pragma once
// A drop-down: a rounded box with the selected item's title and an up-and-down chevron; a
// click opens a menu of every item 4 points below it, left-aligned and at least as wide.
// Assigning a different selectedIndex calls onChange, from code too (owners assign the first
// index before they install onChange); picking an item also emits activated().
#include "Zeduv/Interface/DynamicColor.h"
#include "kit/ControlMetrics.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>



namespace zeduv {

class VLSelect : public QWidget {
    Q_OBJECT
public:
    using Size = kit::SelectSize;

    VLSelect(const QStringList& items, Size size, QWidget* parent = nullptr);

    Size selectSize() const { return size_; }
    const QStringList& items() const { return items_; }
    // Keeps the index as it is (no clamping) and calls nothing.
    void setItems(const QStringList& items);
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);
    // The item at the index, or none when the index is outside the items.
    std::optional<QString> selectedTitle() const;
    // An entry that cannot be picked: greyed in the menu, with the reason as its tooltip.
    void setItemDisabled(int index, const QString& reason);
    bool isItemDisabled(int index) const { return disabledItems_.contains(index); }

    std::function<void(int)> onChange;

    const std::optional<DynamicColor>& fillOverride() const { return fillOverride_; }
    void setFillOverride(std::optional<DynamicColor> color);
    struct BorderOverride {
        DynamicColor color;
        double width;
    };
    const std::optional<BorderOverride>& borderOverride() const { return borderOverride_; }
    void setBorderOverride(std::optional<BorderOverride> border);
    const std::optional<DynamicColor>& chevronTintOverride() const { return chevronTintOverride_; }
    void setChevronTintOverride(std::optional<DynamicColor> color);

    // What the paint code draws.
    bool isHovering() const { return hovering_; }
    QColor fillColor() const;
    QColor titleColor() const;
    QColor chevronTint() const;
    QFont titleFont() const;
    double cornerRadius() const { return kit::selectMetrics(size_).cornerRadius; }

    // A new menu of the items (the owner deletes it): titles shown as they stand, the
    // selected one checked, each action's data its index, picking it calls menuItemPicked.
    QMenu* buildMenu();
    // The style of the menus it opens, in the colours of its appearance.
    QString menuStyleSheet() const;
    // The menu opened by the last click while it is open.
    QMenu* openMenu() const { return menu_; }
    // Picking from the menu: assigns the index (onChange only on a change), then activated().
    void menuItemPicked(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString shownTitle() const;
    void openTheMenu();

    Size size_;
    QStringList items_;
    int selectedIndex_ = 0;
    std::map<int, QString> disabledItems_;
    std::optional<DynamicColor> fillOverride_;
    std::optional<BorderOverride> borderOverride_;
    std::optional<DynamicColor> chevronTintOverride_;
    bool hovering_ = false;
    QPointer<QMenu> menu_;
    std::shared_ptr<const QImage> chevron_;
};

}  // namespace zeduv
