/*
 * Draws the trash pill and turns its input into callbacks. A left click calls onClick, the
 * right-click menu calls onEmptyTrash, and an accepted drop calls onDropEntry with the normalised
 * entry id. The count, selection and drop-target state drive every colour, the badge, the tooltip
 * and the opacity. Drag events go through dragEntered, dragEnded and drop, which keep the
 * drop-target flag in step.
 */
#include "Zeduv/History/TrashChipView.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/History/HistoryDragTypes.h"
#include "Zeduv/Interface/VLFont.h"
#include "kit/HistoryStripRules.h"
#include "platform/core/Uuid.h"

#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace zeduv {

const QColor TrashChipView::destructive{0xFF, 0x5F, 0x78};
const QColor TrashChipView::onDestructive{0x2B, 0x05, 0x10};
const QColor TrashChipView::surface3{0x26, 0x21, 0x4C};
const QColor TrashChipView::textSecondary{0xA9, 0x9E, 0xE0};
const QColor TrashChipView::badgeSelectedText{0xFF, 0xDC, 0xE2};

namespace {
// Horizontal layout in points, from left to right: title inset, title, gap, badge, trailing
// margin. The badge is 15 high and at least 16 wide.
constexpr double titleInset = 15, badgeGap = 7, badgeTrailing = 8, badgeHeight = 15, badgeMinWidth = 16;
QFont titleFont() { return VLFont::display(11.5, 700); }
QFont badgeFont() { return VLFont::tabular(VLFont::system(10, QFont::Bold)); }
}  // namespace

TrashChipView::TrashChipView(QWidget* parent) : QWidget(parent) {
    setObjectName("TrashChipView");
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setFixedHeight(28);
    updateChrome();
    updateTooltip();
    resize(sizeHint());
}

QString TrashChipView::title() const { return Lq("history.trash.chip"); }

QString TrashChipView::badgeText() const {
    return QString::fromStdString(kit::HistoryStripRules::trashBadgeText(count_));
}

QSize TrashChipView::sizeHint() const {
    const double titleWidth = std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(title()));
    const double countWidth = std::ceil(QFontMetricsF(badgeFont()).horizontalAdvance(badgeText()));
    // The badge is its text plus 10 points, but never under 16. For example, text 5 wide gives 16
    // and text 9 wide gives 19. badgeRect repeats this rule and must stay in step with it.
    const double badgeWidth = std::max(badgeMinWidth, countWidth + 10);
    // Computed from the text even when the badge is hidden, so a count of 0 still reserves room
    // for its badge.
    return {int(titleInset + titleWidth + badgeGap + badgeWidth + badgeTrailing), 28};
}

QRectF TrashChipView::badgeRect() const {
    const double countWidth = std::ceil(QFontMetricsF(badgeFont()).horizontalAdvance(badgeText()));
    const double w = std::max(badgeMinWidth, countWidth + 10);
    // The badge sits against the right edge, inset by badgeTrailing, and is centred vertically in
    // the current height.
    return {width() - badgeTrailing - w, (height() - badgeHeight) / 2.0, w, badgeHeight};
}

// A new count can change the badge width, so besides repainting and a new tooltip it asks the
// layout to re-query sizeHint.
void TrashChipView::setCount(long long count) {
    if (count == count_) return;
    count_ = count;
    updateChrome();
    updateTooltip();
    updateGeometry();
}

void TrashChipView::setChipSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    updateChrome();
}

void TrashChipView::setDropTarget(bool on) {
    if (on == dropTarget_) return;
    dropTarget_ = on;
    updateChrome();
}

void TrashChipView::updateChrome() { update(); }

// Selected or hovered by a drag counts as active and swaps the colours of pill, title and badge.
QColor TrashChipView::pillColor() const { return isActive() ? destructive : surface3; }
QColor TrashChipView::titleColor() const { return isActive() ? onDestructive : textSecondary; }
QColor TrashChipView::badgeFill() const { return isActive() ? onDestructive : destructive; }
QColor TrashChipView::badgeTextColor() const { return isActive() ? badgeSelectedText : onDestructive; }

void TrashChipView::updateTooltip() {
    if (count_ < 1)
        setToolTip(Lq("history.trash.tooltip"));
    else
        setToolTip(Lq("history.trash.tooltip.count", {std::to_string(count_)}));
}

std::unique_ptr<QMenu> TrashChipView::makeMenu() {
    auto menu = std::make_unique<QMenu>();
    QAction* item = menu->addAction(Lq("history.trash.contextmenu.empty"));
    // Emptying is offered only while the count is above 0.
    item->setEnabled(count_ > 0);
    QObject::connect(item, &QAction::triggered, this, [this] {
        if (onEmptyTrash) onEmptyTrash();
    });
    return menu;
}

// A left click reports the click and goes no further; the right button opens the menu modally at
// the cursor. Other buttons get the default handling.
void TrashChipView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (onClick) onClick();
        return;
    }
    if (event->button() == Qt::RightButton) {
        auto menu = makeMenu();
        menu->exec(event->globalPosition().toPoint());
        return;
    }
    QWidget::mousePressEvent(event);
}

bool TrashChipView::dragEntered(const QMimeData* mime, bool fromThisProcess) {
    // A drag counts only if it comes from this process, where the event has a source widget, and
    // carries an entry id.
    if (!fromThisProcess || !mime || !mime->hasFormat(HistoryDragTypes::entryID)) return false;
    setDropTarget(true);
    return true;
}

void TrashChipView::dragEnded() { setDropTarget(false); }

bool TrashChipView::drop(const QMimeData* mime, bool fromThisProcess) {
    std::optional<std::string> id;
    if (fromThisProcess && mime && mime->hasFormat(HistoryDragTypes::entryID))
        id = platform::core::Uuid::normalized(mime->data(HistoryDragTypes::entryID).toStdString());
    // The highlight is cleared on every drop, accepted or not.
    setDropTarget(false);
    if (!id) return false;
    if (onDropEntry) onDropEntry(*id);
    return true;
}

void TrashChipView::dragEnterEvent(QDragEnterEvent* event) {
    if (dragEntered(event->mimeData(), event->source() != nullptr)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TrashChipView::dragMoveEvent(QDragMoveEvent* event) {
    // Move events rely on the flag set at enter time rather than checking the data again.
    if (dropTarget_) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TrashChipView::dragLeaveEvent(QDragLeaveEvent*) { dragEnded(); }

void TrashChipView::dropEvent(QDropEvent* event) {
    if (drop(event->mimeData(), event->source() != nullptr)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TrashChipView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The chip is drawn at half opacity while the trash is empty.
    p.setOpacity(chipOpacity());
    const QRectF pill = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(pillColor());
    p.drawRoundedRect(pill, 14, 14);
    const QRectF badge = badgeRect();
    p.setFont(titleFont());
    p.setPen(titleColor());
    // The title box ends badgeGap before the badge, so a long title is clipped rather than running
    // under it.
    p.drawText(QRectF(titleInset, 0, badge.left() - badgeGap - titleInset, height()),
               Qt::AlignLeft | Qt::AlignVCenter, title());
    // With no badge, only the pill and title are drawn.
    if (!badgeVisible()) return;
    p.setPen(Qt::NoPen);
    p.setBrush(badgeFill());
    p.drawRoundedRect(badge, 7, 7);
    p.setFont(badgeFont());
    p.setPen(badgeTextColor());
    p.drawText(badge.adjusted(5, 0, -5, 0), Qt::AlignCenter, badgeText());
}

}  // namespace zeduv
