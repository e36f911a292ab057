#pragma once
// One folder chip of the history window's folder bar: the folder's name on a coloured
// capsule, a ring when selected (2) or while a card is dragged over it (3), and a context
// menu to rename, recolour, make default or delete the folder. The host binds a folder,
// fills the callbacks and calls updateColors() and updateSelectionAppearance(); the chip
// never changes its folder itself. A host that reloads its chips from one of these
// callbacks drops the old chips with deleteLater().
#include "kit/Folder.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;

namespace zeduv {

class KitLabel;

class FolderChipView : public QWidget {
public:
    static constexpr const char* identifier = "FolderChipView";
    // The hues the colour menu offers, in its order.
    static const std::vector<double>& menuHues();

    explicit FolderChipView(QWidget* parent = nullptr);

    std::optional<kit::Folder> folder;
    bool canDelete = false;
    bool isDropTarget = false;
    std::function<void(const kit::Folder&)> onRename;
    std::function<void(const kit::Folder&)> onDelete;
    std::function<void(const kit::Folder&)> onSetDefault;
    std::function<void(const kit::Folder&, double)> onChangeColor;

    // The display name (the host chooses it: localised for the All folder).
    void setName(const QString& name);
    QString name() const;
    KitLabel* nameLabel() const { return nameLabel_; }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);  // also updates the ring

    void updateColors();
    void updateSelectionAppearance();

    // What the chip paints now: capsule fill (transparent under the rainbow), ring.
    QColor capsuleColor() const { return capsule_; }
    bool showsRainbow() const { return rainbow_; }
    QColor ringColor() const { return ringColor_; }
    int ringWidth() const { return ringWidth_; }

    // A new menu for the bound folder (none without one); the context menu shows it.
    std::unique_ptr<QMenu> makeMenu();
    // The colour submenu with `currentHue` checked when both round to the same degree.
    std::unique_ptr<QMenu> makeColorSubmenu(double currentHue);
    // 16 x 16 dot of a hue (a rainbow for -2).
    static QImage colorSwatch(double hue);

    void triggerRename();
    void triggerSetDefault();
    void triggerDelete();
    void triggerChangeColor(const QAction* item);

    // Text width in the chip font, rounded up, plus 32, at most 140; 26 high.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    KitLabel* nameLabel_;
    bool selected_ = false;
    bool rainbow_ = false;
    QColor capsule_;
    QColor ringColor_;
    int ringWidth_ = 0;
};

}  // namespace zeduv
