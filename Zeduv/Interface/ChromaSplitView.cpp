/*
 * Lays panes side by side or stacked, with a divider that is zero wide, paints nothing and is
 * disabled, so the user cannot drag panes to a new size. Sizes come only from each pane's minimum,
 * maximum and stretch factor.
 */
#include "Zeduv/Interface/ChromaSplitView.h"

#include <QSplitterHandle>

namespace zeduv {

namespace {

// The divider: nothing drawn, nothing to grab.
class InvisibleHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;
    QSize sizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

ChromaSplitView::ChromaSplitView(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
    setHandleWidth(0);
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

// Qt's Horizontal orientation puts panes side by side, which this view calls vertical, so true
// maps to Horizontal.
void ChromaSplitView::setVertical(bool vertical) { setOrientation(vertical ? Qt::Horizontal : Qt::Vertical); }

void ChromaSplitView::addPane(QWidget* pane, int minimumThickness, std::optional<int> maximumThickness) {
    // The limits apply along the split: width when side by side, height when stacked. Changing
    // orientation later does not reapply them.
    const bool across = isVertical();
    if (across)
        pane->setMinimumWidth(minimumThickness);
    else
        pane->setMinimumHeight(minimumThickness);
    if (maximumThickness) {
        if (across)
            pane->setMaximumWidth(*maximumThickness);
        else
            pane->setMaximumHeight(*maximumThickness);
    }
    addWidget(pane);
    const int index = count() - 1;
    setCollapsible(index, false);
    // A pane with a fixed thickness keeps it; the others take what is left.
    setStretchFactor(index, maximumThickness && *maximumThickness == minimumThickness ? 0 : 1);
    // Example: a minimum of 200 with a maximum of 200 gives stretch 0, while a minimum of 200 with
    // no maximum gives 1. The handle before the pane is disabled so it cannot be dragged.
    if (QSplitterHandle* h = handle(index)) h->setEnabled(false);
}

QSplitterHandle* ChromaSplitView::createHandle() { return new InvisibleHandle(orientation(), this); }

}  // namespace zeduv
