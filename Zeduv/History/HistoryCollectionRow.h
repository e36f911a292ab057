#pragma once
// A one-line horizontal collection: items laid left to right with fixed insets and spacing,
// each sized by the host, at most one selected, only the items in view (and a margin) built,
// scrolled horizontally. The host supplies the items through callbacks and is told about
// clicks, double clicks and drags; the row itself knows nothing of what the items show.
// Items that go (reload, scroll) are dropped with deleteLater, so a reload from inside an
// item's own handler is safe.
#include <QAbstractScrollArea>
#include <QEvent>
#include <QMargins>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QMimeData;
class QVariantAnimation;

namespace zeduv {

class HistoryCollectionRow : public QAbstractScrollArea {
public:
    explicit HistoryCollectionRow(QWidget* parent = nullptr);
    ~HistoryCollectionRow() override;

    // Layout.
    int spacing = 12;
    QMargins insets{32, 12, 32, 12};
    bool allowsEmptySelection = true;

    // Data: the number of items, the size of item i, and a new widget for item i (made a
    // child of the row's content; the row owns it).
    std::function<int()> itemCount;
    std::function<QSize(int)> itemSize;
    std::function<QWidget*(int)> makeItem;
    // Shows or hides the selection look of an item.
    std::function<void(QWidget*, bool)> applySelection;

    // Events.
    std::function<void(int)> onClick;         // a click on item i (after the row selected it)
    // A double click anywhere in the content, at the place of its first press (the row may
    // have scrolled in between).
    std::function<void(QPoint)> onDoubleClick;
    std::function<bool(int)> canDrag;
    std::function<QMimeData*(int)> dragData;  // a new drag payload for item i, or null
    std::function<void(int)> onDragBegin;
    std::function<void(int, bool accepted)> onDragEnd;
    // Dropping onto the row, with the pointer in content coordinates (indexAt, gapIndexAt).
    std::function<bool(const QMimeData*, QPoint, bool fromThisProcess)> onDragMove;
    std::function<bool(const QMimeData*, QPoint, bool fromThisProcess)> onDrop;
    std::function<void()> onDragLeave;

    int count() const { return itemCount ? std::max(0, itemCount()) : 0; }
    // Drops every built item and builds those in view again; the selection is cleared.
    void reloadData();
    void reloadItem(int index);
    // The built widget of item i, if it is in view.
    QWidget* itemWidget(int index) const;

    std::optional<int> selectedIndex() const { return selected_; }
    void setSelectedIndex(std::optional<int> index);

    // Content coordinates (x counts from the content's left edge).
    QRect itemRect(int index) const;
    int contentWidth() const;
    std::optional<int> indexAt(QPoint contentPoint) const;
    // The gap index for a point: the number of items whose centre lies left of it.
    int gapIndexAt(QPoint contentPoint) const;
    QPoint toContent(QPoint viewportPoint) const;

    int scrollOffset() const;
    void setScrollOffset(int x);
    // Brings item i to the horizontal centre (as far as the content allows), over 0.25 s when
    // animated.
    void scrollToCentre(int index, bool animated);
    // Scrolls as little as brings item i wholly into view, with the row's inset beside it.
    void scrollIntoView(int index, bool animated);
    // Moves item `from` to `to` with the items between sliding over 0.25 s; the host has
    // already moved its data.
    void moveItem(int from, int to, std::function<void()> completion = {});

    // Starts the drag of item i as a mouse drag would (blocking while the drag runs).
    void startDrag(int index);

protected:
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent*) override;
    bool viewportEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutVisible();
    void placeItem(int index, QWidget* w);
    void updateScrollRange();
    void dropItems();
    void watch(QWidget* w);
    bool seenBefore(QEvent* event);
    int itemIndexOf(QObject* o) const;
    void pressAt(int index, QPoint globalPos);
    void doubleClickAt(QPoint globalPos);
    void scrollTo(int target, bool animated);
    bool moveTo(QPoint globalPos, Qt::MouseButtons buttons);

    std::map<int, QPointer<QWidget>> items_;
    std::optional<int> selected_;
    std::optional<int> pressIndex_;
    QPoint pressPos_;
    QPoint pressContent_;  // where the last press was, in content coordinates
    QPointer<QVariantAnimation> scrollAnimation_;
    QPoint lastGlobal_;
    quint64 lastStamp_ = 0;
    QEvent::Type lastType_ = QEvent::None;
};

}  // namespace zeduv
