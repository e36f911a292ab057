#include "Zeduv/Text/ReplacementListView.h"

#include "Zeduv/Text/ReplacementRowView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QChildEvent>
#include <QCursor>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zeduv {

ReplacementListView::ReplacementListView(QWidget* parent) : QWidget(parent), stack_(new QVBoxLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    stack_->setAlignment(Qt::AlignTop);
    setMouseTracking(true);
}

std::vector<ReplacementRowView*> ReplacementListView::rows() const {
    std::vector<ReplacementRowView*> out;
    for (int i = 0; i < stack_->count(); ++i)
        if (auto* row = dynamic_cast<ReplacementRowView*>(stack_->itemAt(i)->widget())) out.push_back(row);
    return out;
}

void ReplacementListView::closeEditors(ReplacementRowView* except) {
    // Guarded: a save may rebuild the list and retire these rows while we walk them.
    std::vector<QPointer<ReplacementRowView>> editing;
    for (ReplacementRowView* row : rows())
        if (row != except && row->isEditing() && row->editor()) editing.emplace_back(row);
    for (const auto& row : editing)
        if (row && !row->isRetired() && row->isEditing()) row->commit();
}

void ReplacementListView::sweep(QPointF windowPoint) {
    QWidget* w = window();
    for (ReplacementRowView* row : rows()) {
        if (row->isEditing()) continue;
        const QPoint inRow = row->mapFrom(w, windowPoint.toPoint());
        const bool hovered = row->isVisible() && row->rect().contains(inRow) && row->visibleRegion().contains(inRow);
        row->setHovered(hovered);
    }
}

void ReplacementListView::clearHover() {
    for (ReplacementRowView* row : rows())
        if (!row->isEditing()) row->setHovered(false);
}

void ReplacementListView::refreshHover() {
    QWidget* w = window();
    if (w && w->isActiveWindow() && isVisible()) sweep(w->mapFromGlobal(QCursor::pos()));
    else clearHover();
}

void ReplacementListView::watchScrollArea() {
    if (scrollArea_) return;
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
            scrollArea_ = area;
            for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
                connect(bar, &QScrollBar::valueChanged, this, [this] { refreshHover(); });
            return;
        }
    }
}

void ReplacementListView::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // The rows pass their pointer moves and wheel turns on to the list.
    if (event->added())
        if (auto* w = qobject_cast<QWidget*>(event->child())) {
            w->setMouseTracking(true);
            w->installEventFilter(this);
        }
}

bool ReplacementListView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::Leave:
            QMetaObject::invokeMethod(this, [self = QPointer<ReplacementListView>(this)] {
                if (self) self->refreshHover();
            }, Qt::QueuedConnection);
            break;
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

bool ReplacementListView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::ParentChange: watchScrollArea(); break;
        case QEvent::Enter:
        case QEvent::MouseMove: refreshHover(); break;
        case QEvent::Leave: clearHover(); break;
        case QEvent::Wheel: {
            const bool handled = QWidget::event(event);
            refreshHover();
            return handled;
        }
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate: refreshHover(); break;
        default: break;
    }
    return QWidget::event(event);
}

}  // namespace zeduv
