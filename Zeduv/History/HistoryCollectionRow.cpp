/*
 * A horizontally scrolling row that builds item widgets only for the span near the viewport,
 * places them left to right from the host's itemSize, insets and spacing, and turns mouse, wheel
 * and drag events into host callbacks. Geometry is never stored: each rect is recomputed by
 * walking from the first item. items_ maps index to a guarded widget and is kept in step by
 * layoutVisible, which runs on scroll, resize and reload. Presses reach the row both through its
 * own handlers and through an event filter on every built widget and its descendants, so
 * seenBefore drops the duplicates. Reorders call moveItem after the host's data has already moved.
 */
#include "Zeduv/History/HistoryCollectionRow.h"

#include "Zeduv/Interface/VLScroller.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEasingCurve>
#include <QMimeData>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>

namespace zeduv {

namespace {
// Built widgets within this margin of either edge stay alive, so short scrolls reuse them instead
// of rebuilding.
constexpr int buildMargin = 300;  // pixels beyond the view that are built too
constexpr int animationMs = 250;
}  // namespace

HistoryCollectionRow::HistoryCollectionRow(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    // The kit's scroller: no track, a thumb that shows while the row scrolls and fades after.
    VLScroller::install(this);
    horizontalScrollBar()->setSingleStep(20);
}

HistoryCollectionRow::~HistoryCollectionRow() = default;

// Right edge of the last item plus the right inset. With insets of 10, spacing 8 and two 270-wide
// items, the last starts at 288, so its right() is 557 and the width is 568. An empty row is just
// the two insets.
int HistoryCollectionRow::contentWidth() const {
    const int n = count();
    if (n == 0) return insets.left() + insets.right();
    const QRect last = itemRect(n - 1);
    return last.right() + 1 + insets.right();
}

// Sums the widths and spacing of every earlier item, so the cost grows with the index.
QRect HistoryCollectionRow::itemRect(int index) const {
    int x = insets.left();
    for (int i = 0; i < index; ++i) x += (itemSize ? itemSize(i).width() : 0) + spacing;
    const QSize s = itemSize ? itemSize(index) : QSize();
    return {x, insets.top(), s.width(), s.height()};
}

// Expects a content point. It stops as soon as the running x passes p.x(), because later items
// only start further right. Points in the spacing or the insets give nullopt.
std::optional<int> HistoryCollectionRow::indexAt(QPoint p) const {
    const int n = count();
    int x = insets.left();
    for (int i = 0; i < n; ++i) {
        const QSize s = itemSize ? itemSize(i) : QSize();
        if (QRect(x, insets.top(), s.width(), s.height()).contains(p)) return i;
        x += s.width() + spacing;
        if (x > p.x()) break;
    }
    return std::nullopt;
}

// Insertion slot for a drop: the first item whose horizontal midpoint lies right of p. For a first
// item at x 10 and 270 wide, p.x 100 gives 0 and p.x 200 gives 1. Past every midpoint it gives n.
// The y coordinate is ignored.
int HistoryCollectionRow::gapIndexAt(QPoint p) const {
    const int n = count();
    int x = insets.left();
    for (int i = 0; i < n; ++i) {
        const int w = itemSize ? itemSize(i).width() : 0;
        if (p.x() < x + w / 2) return i;
        x += w + spacing;
    }
    return n;
}

// Viewport x 50 at scroll offset 300 is content x 350.
QPoint HistoryCollectionRow::toContent(QPoint viewportPoint) const { return viewportPoint + QPoint(scrollOffset(), 0); }

int HistoryCollectionRow::scrollOffset() const { return horizontalScrollBar()->value(); }

void HistoryCollectionRow::setScrollOffset(int x) { horizontalScrollBar()->setValue(x); }

// The maximum offset is how far the content overshoots the viewport. Content 568 in a 400-wide
// viewport allows 0 to 168. A page is one viewport width.
void HistoryCollectionRow::updateScrollRange() {
    const int extra = std::max(0, contentWidth() - viewport()->width());
    horizontalScrollBar()->setRange(0, extra);
    horizontalScrollBar()->setPageStep(viewport()->width());
}

// Null both for an index that was never built and for a widget already destroyed, since items_
// holds guarded pointers.
QWidget* HistoryCollectionRow::itemWidget(int index) const {
    auto it = items_.find(index);
    return it == items_.end() ? nullptr : it->second.data();
}

// Hiding removes the widget from view at once, while deleteLater defers destruction to the event
// loop. A widget whose own handler led here is therefore not destroyed while that handler is still
// running.
void HistoryCollectionRow::dropItems() {
    for (auto& [i, w] : items_) {
        if (!w) continue;
        w->hide();
        w->deleteLater();
    }
    items_.clear();
}

// Stops any scroll animation first so it cannot keep moving over the new content. Selection and
// any pending press are cleared because their indices may no longer match the host's data.
void HistoryCollectionRow::reloadData() {
    if (scrollAnimation_) scrollAnimation_->stop();
    dropItems();
    selected_.reset();
    pressIndex_.reset();
    updateScrollRange();
    layoutVisible();
}

// Discards one built widget. layoutVisible then asks makeItem for a fresh one if that index is
// still in range.
void HistoryCollectionRow::reloadItem(int index) {
    auto it = items_.find(index);
    if (it != items_.end()) {
        if (it->second) {
            it->second->hide();
            it->second->deleteLater();
        }
        items_.erase(it);
    }
    layoutVisible();
}

// Covers the widget and its present descendants. Children added later are caught by the ChildAdded
// case in eventFilter.
void HistoryCollectionRow::watch(QWidget* w) {
    w->installEventFilter(this);
    for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(this);
}

void HistoryCollectionRow::placeItem(int index, QWidget* w) {
    const QRect r = itemRect(index);
    w->setGeometry(r.translated(-scrollOffset(), 0));
}

// Two passes. The first discards widgets that are destroyed, past count(), or outside the built
// span. The second builds what is missing in the span and positions everything. At offset 0 in a
// 600-wide viewport the span is -300 to 900; with 270-wide items, spacing 8 and inset 10, item 3
// starts at 844 and is built, while item 4 at 1122 ends the walk.
void HistoryCollectionRow::layoutVisible() {
    const int n = count();
    const int left = scrollOffset() - buildMargin;
    const int right = scrollOffset() + viewport()->width() + buildMargin;
    // Items no longer in range (or beyond the count) go.
    for (auto it = items_.begin(); it != items_.end();) {
        const QRect r = it->first < n ? itemRect(it->first) : QRect();
        if (!it->second || it->first >= n || r.right() < left || r.left() > right) {
            if (it->second) {
                it->second->hide();
                it->second->deleteLater();
            }
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
    int x = insets.left();
    for (int i = 0; i < n; ++i) {
        const QSize s = itemSize ? itemSize(i) : QSize();
        const QRect r(x, insets.top(), s.width(), s.height());
        x += s.width() + spacing;
        // Positions only grow along the walk, so items left of the span are skipped and the first
        // one right of it ends the loop.
        if (r.right() < left) continue;
        if (r.left() > right) break;
        QWidget* w = itemWidget(i);
        if (!w && makeItem) {
            w = makeItem(i);
            // A null from makeItem leaves the slot empty, and the next layout asks again.
            if (!w) continue;
            w->setParent(viewport());
            watch(w);
            items_[i] = w;
            // A newly built widget gets the current selection state, because setSelectedIndex only
            // reaches widgets that already exist.
            if (applySelection) applySelection(w, selected_ == i);
            w->show();
        }
        if (w) w->setGeometry(r.translated(-scrollOffset(), 0));
    }
}

// An out-of-range index becomes no selection, and an unchanged value does nothing. Otherwise the
// old widget is told false before the new one is told true.
void HistoryCollectionRow::setSelectedIndex(std::optional<int> index) {
    if (index && (*index < 0 || *index >= count())) index.reset();
    if (index == selected_) return;
    if (selected_) {
        if (QWidget* w = itemWidget(*selected_); w && applySelection) applySelection(w, false);
    }
    selected_ = index;
    if (selected_) {
        if (QWidget* w = itemWidget(*selected_); w && applySelection) applySelection(w, true);
    }
}

// Puts the item's centre at the viewport centre. Item 3 at 844 (270 wide) centres at 978, so a
// 600-wide view aims for 678, which scrollTo clamps to the range.
void HistoryCollectionRow::scrollToCentre(int index, bool animated) {
    if (index < 0 || index >= count()) return;
    const QRect r = itemRect(index);
    scrollTo(r.center().x() - viewport()->width() / 2, animated);
}

// Scrolls only when the item is cut off. A left cut aligns it after the left inset; a right cut
// brings its right edge plus the right inset to the viewport's right edge.
void HistoryCollectionRow::scrollIntoView(int index, bool animated) {
    if (index < 0 || index >= count()) return;
    const QRect r = itemRect(index);
    const int left = scrollOffset(), width = viewport()->width();
    if (r.left() < left) scrollTo(r.left() - insets.left(), animated);
    else if (r.right() + 1 > left + width) scrollTo(r.right() + 1 + insets.right() - width, animated);
}

// Each animated value sets the scroll bar, whose change runs scrollContentsBy and so
// layoutVisible. Widgets are therefore built as the row slides.
void HistoryCollectionRow::scrollTo(int x, bool animated) {
    const int target = std::clamp(x, 0, horizontalScrollBar()->maximum());
    if (scrollAnimation_) scrollAnimation_->stop();
    if (!animated || target == scrollOffset()) {
        setScrollOffset(target);
        return;
    }
    auto* anim = new QVariantAnimation(this);
    anim->setStartValue(scrollOffset());
    anim->setEndValue(target);
    anim->setDuration(animationMs);
    anim->setEasingCurve(QEasingCurve::InOutQuad);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setScrollOffset(v.toInt()); });
    scrollAnimation_ = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Invalid or equal indices still run completion, so callers can rely on it. Moving 1 to 3
// renumbers widget 1 as 3 and shifts 2 and 3 down to 1 and 2. Selection follows the same rule.
void HistoryCollectionRow::moveItem(int from, int to, std::function<void()> completion) {
    const int n = count();
    if (from < 0 || to < 0 || from >= n || to >= n || from == to) {
        if (completion) completion();
        return;
    }
    // Renumber the built widgets as the host's data now stands.
    std::map<int, QPointer<QWidget>> moved;
    for (auto& [i, w] : items_) {
        int j = i;
        if (i == from) j = to;
        else if (from < to && i > from && i <= to) j = i - 1;
        else if (from > to && i >= to && i < from) j = i + 1;
        moved[j] = w;
    }
    items_ = std::move(moved);
    if (selected_) {
        int s = *selected_;
        if (s == from) s = to;
        else if (from < to && s > from && s <= to) s -= 1;
        else if (from > to && s >= to && s < from) s += 1;
        selected_ = s;
    }
    updateScrollRange();
    // One animation slides every built widget from where it stands to its new slot. When it
    // finishes, layoutVisible builds and discards for the new positions before completion runs.
    auto* group = new QVariantAnimation(this);
    std::vector<std::pair<QPointer<QWidget>, std::pair<QPoint, QPoint>>> paths;
    for (auto& [i, w] : items_) {
        if (!w) continue;
        paths.push_back({w, {w->pos(), itemRect(i).topLeft() - QPoint(scrollOffset(), 0)}});
    }
    group->setStartValue(0.0);
    group->setEndValue(1.0);
    group->setDuration(animationMs);
    group->setEasingCurve(QEasingCurve::InOutQuad);
    connect(group, &QVariantAnimation::valueChanged, this, [paths](const QVariant& v) {
        const double t = v.toDouble();
        for (const auto& [w, ends] : paths) {
            if (!w) continue;
            const QPoint a = ends.first, b = ends.second;
            w->move(a + (b - a) * t);
        }
    });
    QPointer<HistoryCollectionRow> self(this);
    connect(group, &QVariantAnimation::finished, this, [self, completion] {
        if (!self) return;
        self->layoutVisible();
        if (completion) completion();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Needs canDrag to allow the index and dragData to return data. The preview is the widget's
// snapshot at half size. QDrag::exec blocks until the drop ends, and onDragEnd learns whether it
// ended as a move.
void HistoryCollectionRow::startDrag(int index) {
    if (index < 0 || index >= count()) return;
    if (!canDrag || !canDrag(index) || !dragData) return;
    QMimeData* mime = dragData(index);
    if (!mime) return;
    if (onDragBegin) onDragBegin(index);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    if (QWidget* w = itemWidget(index)) drag->setPixmap(w->grab().scaled(w->size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    const Qt::DropAction action = drag->exec(Qt::MoveAction);
    if (onDragEnd) onDragEnd(index, action == Qt::MoveAction);
}

void HistoryCollectionRow::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateScrollRange();
    layoutVisible();
}

// Replaces the default pixel scrolling: every widget is repositioned from the new offset instead.
void HistoryCollectionRow::scrollContentsBy(int, int) { layoutVisible(); }

// Climbs the parent chain from the watched object until it meets a built item widget. Reaching the
// viewport first means the event came from outside any item.
int HistoryCollectionRow::itemIndexOf(QObject* o) const {
    for (QObject* cur = o; cur; cur = cur->parent()) {
        if (cur == viewport()) return -1;
        for (const auto& [i, w] : items_)
            if (w.data() == cur) return i;
    }
    return -1;
}

// The press position is kept for the drag threshold and for double clicks. onClick fires on press,
// not release. A press on empty space (-1) clears selection only when allowsEmptySelection is set.
void HistoryCollectionRow::pressAt(int index, QPoint globalPos) {
    pressIndex_ = index;
    pressPos_ = globalPos;
    pressContent_ = toContent(viewport()->mapFromGlobal(globalPos));
    if (index >= 0) {
        setSelectedIndex(index);
        if (onClick) onClick(index);
    } else if (allowsEmptySelection) {
        setSelectedIndex(std::nullopt);
    }
}

// A drag starts once the left button has moved startDragDistance from the press. pressIndex_ is
// reset first, so one press yields at most one drag. True tells the filter to consume the move.
bool HistoryCollectionRow::moveTo(QPoint globalPos, Qt::MouseButtons buttons) {
    if (!(buttons & Qt::LeftButton) || !pressIndex_ || *pressIndex_ < 0) return false;
    if ((globalPos - pressPos_).manhattanLength() < QApplication::startDragDistance()) return false;
    const int index = *pressIndex_;
    pressIndex_.reset();
    startDrag(index);
    return true;
}

bool HistoryCollectionRow::seenBefore(QEvent* event) {
    // A mouse event that a child leaves unaccepted travels up to its parents (all watched)
    // and to the viewport, as copies with the same time and global position: act once.
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint global = me->globalPosition().toPoint();
    if (me->timestamp() == lastStamp_ && event->type() == lastType_ && global == lastGlobal_) return true;
    lastStamp_ = me->timestamp();
    lastType_ = event->type();
    lastGlobal_ = global;
    return false;
}

// Presses and double clicks are observed but not consumed, so child widgets still handle them.
bool HistoryCollectionRow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) child->installEventFilter(this);
        break;
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && !seenBefore(event)) pressAt(itemIndexOf(watched), me->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (moveTo(me->globalPosition().toPoint(), me->buttons())) return true;
        break;
    }
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!seenBefore(event)) doubleClickAt(me->globalPosition().toPoint());
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool HistoryCollectionRow::viewportEvent(QEvent* event) { return QAbstractScrollArea::viewportEvent(event); }

// Presses on the bare viewport arrive here and are hit-tested in content coordinates. Presses
// already taken by the filter are skipped by seenBefore.
void HistoryCollectionRow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
    if (seenBefore(e)) return;
    const auto index = indexAt(toContent(e->position().toPoint()));
    pressAt(index ? *index : -1, e->globalPosition().toPoint());
}

void HistoryCollectionRow::mouseMoveEvent(QMouseEvent* e) { moveTo(e->globalPosition().toPoint(), e->buttons()); }

// Ends the press, so later moves without a new press never start a drag.
void HistoryCollectionRow::mouseReleaseEvent(QMouseEvent*) { pressIndex_.reset(); }

void HistoryCollectionRow::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!seenBefore(e)) doubleClickAt(e->globalPosition().toPoint());
}

void HistoryCollectionRow::doubleClickAt(QPoint globalPos) {
    if (!onDoubleClick) return;
    // Both presses of a double click land on one spot of the screen; a row that scrolled after
    // the first (to show its item whole) still means the place the first one pressed.
    const bool near = (globalPos - pressPos_).manhattanLength() < QApplication::startDragDistance() * 2;
    onDoubleClick(near ? pressContent_ : toContent(viewport()->mapFromGlobal(globalPos)));
}

// Takes whichever axis moved more, so a vertical wheel scrolls the row sideways. Half the delta is
// used: a 120-unit notch moves 60 pixels. The scroll bar clamps the value, and accepting keeps the
// event from reaching parents.
void HistoryCollectionRow::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    const int step = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
    setScrollOffset(scrollOffset() - step / 2);
    e->accept();
}

// A non-null source means the drag started inside this application, which the host uses to tell
// internal moves from outside data.
void HistoryCollectionRow::dragEnterEvent(QDragEnterEvent* e) {
    if (onDragMove && onDragMove(e->mimeData(), toContent(e->position().toPoint()), e->source() != nullptr)) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else if (onDrop) {
        // Accept entering so that moves over other items are still reported.
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

// Refusing at a position shows the no-drop cursor there, even though entering was accepted.
void HistoryCollectionRow::dragMoveEvent(QDragMoveEvent* e) {
    const QPoint p = toContent(e->position().toPoint());
    if (onDragMove && onDragMove(e->mimeData(), p, e->source() != nullptr)) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void HistoryCollectionRow::dragLeaveEvent(QDragLeaveEvent*) {
    if (onDragLeave) onDragLeave();
}

// Accepting as a move makes the drag's exec in startDrag report MoveAction to onDragEnd.
void HistoryCollectionRow::dropEvent(QDropEvent* e) {
    if (onDrop && onDrop(e->mimeData(), toContent(e->position().toPoint()), e->source() != nullptr)) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

}  // namespace zeduv
