#pragma once
// The trash pill at the right end of the history strip's folder bar: a red count badge, a
// click switches trash mode, its context menu empties the trash, and a history card dropped
// on it goes to the trash. It holds no history data: the strip sets the count and the
// selected state and takes the three callbacks. Its colours are fixed and the same in both
// appearances.
#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QMenu;
class QMimeData;

namespace zeduv {

class TrashChipView : public QWidget {
public:
    static const QColor destructive;        // #FF5F78
    static const QColor onDestructive;      // #2B0510
    static const QColor surface3;           // #26214C
    static const QColor textSecondary;      // #A99EE0
    static const QColor badgeSelectedText;  // #FFDCE2

    explicit TrashChipView(QWidget* parent = nullptr);

    long long count() const { return count_; }
    void setCount(long long count);
    bool isChipSelected() const { return selected_; }
    void setChipSelected(bool selected);
    bool isDropTarget() const { return dropTarget_; }
    bool isActive() const { return selected_ || dropTarget_; }

    std::function<void()> onClick;
    std::function<void()> onEmptyTrash;
    std::function<void(const std::string& entryID)> onDropEntry;

    void updateChrome();

    // What the chip paints now.
    QColor pillColor() const;
    QColor titleColor() const;
    bool badgeVisible() const { return count_ >= 1; }
    QString badgeText() const;
    QColor badgeFill() const;
    QColor badgeTextColor() const;
    double chipOpacity() const { return count_ < 1 ? 0.5 : 1.0; }
    QString title() const;

    // The context menu: one item, enabled while the count is above 0.
    std::unique_ptr<QMenu> makeMenu();

    // The drag steps, as the drag events run them. Only a drag that started in this process
    // and carries an entry id counts.
    bool dragEntered(const QMimeData* mime, bool fromThisProcess);
    void dragEnded();
    bool drop(const QMimeData* mime, bool fromThisProcess);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void updateTooltip();
    void setDropTarget(bool on);
    QRectF badgeRect() const;

    long long count_ = 0;
    bool selected_ = false;
    bool dropTarget_ = false;
};

}  // namespace zeduv
