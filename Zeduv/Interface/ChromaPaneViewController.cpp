/*
 * Builds a settings pane lazily: view() or any builder first calls loadView. loadView makes the
 * surface, a root column with the header above a frameless scroll area, and inside that a document
 * column that ends in a stretch. Rows are always inserted before the stretch, so it stays the last
 * item and holds the rows at the top. Custom gaps are GapItem spacers placed directly after a
 * view, found again by index. rebuildContent replaces the header and every column item but the
 * stretch, then runs the subclass's buildContent again.
 */
#include "Zeduv/Interface/ChromaPaneViewController.h"
#include "Zeduv/Interface/VLScroller.h"

#include "Zeduv/Interface/ChromaCardView.h"
#include "Zeduv/Interface/ChromaRadioRow.h"
#include "Zeduv/Interface/ChromaSeparator.h"
#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLGroupHeader.h"

#include <QLabel>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace zeduv {

namespace {

constexpr int stackSpacing = 8;
constexpr int groupGap = 28;
constexpr int headerGap = 12;

// A gap after an arranged view. Qt lays the column's spacing between the views on both
// sides of a spacer item, so the item holds the rest of the gap.
class GapItem : public QSpacerItem {
public:
    // The item's own height is the gap less the column spacing, while gap_ keeps the whole value
    // for spacingAfter. For example, a gap of 28 gives a 20-pixel item.
    explicit GapItem(int gap) : QSpacerItem(0, gap - stackSpacing, QSizePolicy::Minimum, QSizePolicy::Fixed), gap_(gap) {}
    int gap() const { return gap_; }

private:
    int gap_;
};

// Title (and subtitle) on the left, a control on the right.
class LabeledRow : public QWidget {
public:
    // Two layouts. With a subtitle the row is at least 52 high (more if the control is taller) and
    // may grow. Without one it is fixed at 44. The control is reparented into the row.
    LabeledRow(const QString& title, QWidget* control, std::optional<QString> subtitle)
        : title_(new KitLabel(title, this)), control_(control) {
        title_->setFont(VLFont::system(13, QFont::DemiBold));
        title_->setColor(VLColor::textPrimary());
        if (subtitle) {
            subtitle_ = new KitLabel(*subtitle, this);
            subtitle_->setFont(VLFont::system(10.5));
            subtitle_->setColor(VLColor::textTertiary());
        }
        if (control_) control_->setParent(this);
        const int controlHeight = control_ ? control_->sizeHint().height() : 0;
        if (subtitle_) setMinimumHeight(std::max(52, controlHeight));
        else setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, subtitle_ ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const int controlWidth = control_ ? control_->sizeHint().width() : 0;
        // Margin 14, title, gap 12, control, margin 14. For example, a 100-wide title and a
        // 40-wide control give 180.
        return {14 + title_->sizeHint().width() + 12 + controlWidth + 14, subtitle_ ? 52 : 44};
    }
    // A zero minimum width lets the window be narrower than the title; resizeEvent then narrows
    // the title.
    QSize minimumSizeHint() const override { return {0, subtitle_ ? 52 : 44}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The control is pinned 14 from the right edge and centred vertically. The text gets what
        // is left to its left, less 12, never below zero.
        int controlLeft = width() - 14;
        if (control_) {
            const QSize c = control_->sizeHint();
            control_->setGeometry(width() - 14 - c.width(), (height() - c.height()) / 2, c.width(), c.height());
            controlLeft = control_->x();
        }
        const int textRight = controlLeft - 12;
        const int th = title_->sizeHint().height();
        if (subtitle_) {
            // Two-line layout: the title sits 9 from the top and the subtitle 2 below it.
            title_->setGeometry(14, 9, std::max(0, textRight - 14), th);
            subtitle_->setGeometry(14, 9 + th + 2, std::max(0, textRight - 14), subtitle_->sizeHint().height());
        } else {
            title_->setGeometry(14, (height() - th) / 2, std::max(0, textRight - 14), th);
        }
    }

private:
    KitLabel* title_;
    KitLabel* subtitle_ = nullptr;
    QWidget* control_;
};

}  // namespace

ChromaPaneViewController::~ChromaPaneViewController() {
    // Only a parentless root is deleted here. A root placed in a window belongs to that parent,
    // and deleting it here too would free it twice.
    if (root_ && !root_->parent()) delete root_;
}

ChromaSurfaceView* ChromaPaneViewController::view() {
    if (!root_) loadView();
    return root_;
}

void ChromaPaneViewController::loadView() {
    root_ = new ChromaSurfaceView;
    // The root column's spacing is headerGap, so the header sits 12 above the scroll area.
    rootLayout_ = new QVBoxLayout(root_);
    rootLayout_->setContentsMargins(0, 20, 0, 0);
    rootLayout_->setSpacing(headerGap);

    scrollView_ = new QScrollArea;
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    VLScroller::install(scrollView_);
    scrollView_->setWidgetResizable(true);
    scrollView_->setAutoFillBackground(false);
    scrollView_->viewport()->setAutoFillBackground(false);

    document_ = new QWidget;
    document_->setAutoFillBackground(false);
    contentStack_ = new QVBoxLayout(document_);
    contentStack_->setContentsMargins(24, 12, 24, 0);
    contentStack_->setSpacing(stackSpacing);
    contentStack_->addStretch(1);  // keeps the rows at the top
    scrollView_->setWidget(document_);
    document_->setAutoFillBackground(false);  // setWidget turns it on: the surface shows through
    rootLayout_->addWidget(scrollView_, 1);

    // Built after both columns exist: buildHeader inserts into rootLayout_, and buildContent's
    // builders insert into contentStack_.
    buildHeader();
    buildContent();
}

void ChromaPaneViewController::buildHeader() {
    // On a rebuild the old header is taken out and hidden at once, but deleted later, since the
    // event being handled may be its own.
    if (header_) {
        rootLayout_->removeWidget(header_);
        header_->hide();
        header_->deleteLater();
    }
    const QString subtitle = paneSubtitle();
    header_ = new VLGroupHeader(VLGroupHeader::Level::screen, paneTitle(), subtitle);
    auto* holder = rootLayout_;
    // Index 0 keeps the header above the scroll area on both the first build and a rebuild.
    holder->insertWidget(0, header_);
    // 24 in from either side, like the column.
    header_->setContentsMargins(24, 0, 24, 0);
}

void ChromaPaneViewController::rebuildContent() {
    // Before the first load there is nothing to remove; loadView builds both header and content.
    if (!root_) {
        loadView();
        return;
    }
    buildHeader();
    // Remove everything but the closing stretch; views go later, as this may run inside one
    // of their own event handlers.
    while (contentStack_->count() > 1) {
        // Always index 0, so the loop ends when only the stretch remains. GapItems, which have no
        // widget, are deleted with their items here.
        QLayoutItem* item = contentStack_->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    buildContent();
}

// Valid only while the stretch is the last item, which insertion before it preserves.
int ChromaPaneViewController::stretchIndex() const { return contentStack_->count() - 1; }

std::vector<QWidget*> ChromaPaneViewController::arrangedViews() const {
    std::vector<QWidget*> views;
    if (!contentStack_) return views;
    for (int i = 0; i < contentStack_->count(); ++i)
        if (QWidget* w = contentStack_->itemAt(i)->widget()) views.push_back(w);
    return views;
}

int ChromaPaneViewController::spacingAfter(QWidget* view) const {
    const int i = contentStack_->indexOf(view);
    if (i < 0) return 0;
    // Only a GapItem directly after the view counts; otherwise the column's 8 applies.
    if (i + 1 < contentStack_->count())
        if (auto* gap = dynamic_cast<GapItem*>(contentStack_->itemAt(i + 1))) return gap->gap();
    return stackSpacing;
}

void ChromaPaneViewController::setCustomSpacing(QWidget* after, int spacing) {
    const int i = contentStack_->indexOf(after);
    if (i < 0) return;
    if (i + 1 < contentStack_->count())
        if (dynamic_cast<GapItem*>(contentStack_->itemAt(i + 1))) delete contentStack_->takeAt(i + 1);
    contentStack_->insertItem(i + 1, new GapItem(spacing));
}

void ChromaPaneViewController::addRow(QWidget* view) {
    if (!root_) loadView();
    contentStack_->insertWidget(stretchIndex(), view);
    // Rows stretch across the column but keep their own vertical policy.
    view->setSizePolicy(QSizePolicy::Expanding, view->sizePolicy().verticalPolicy());
    letTheWindowDecideTheWidth(view);
}

VLGroupHeader* ChromaPaneViewController::addGroup(const QString& title, const QString& line) {
    // The group gap goes after whatever came before; the first group in an empty column gets none.
    startUnnamedGroup();
    auto* header = new VLGroupHeader(VLGroupHeader::Level::group, title, line);
    addRow(header);
    setCustomSpacing(header, headerGap);
    return header;
}

void ChromaPaneViewController::startUnnamedGroup() {
    if (!root_) loadView();
    const std::vector<QWidget*> views = arrangedViews();
    if (!views.empty()) setCustomSpacing(views.back(), groupGap);
}

void ChromaPaneViewController::addBottomSpacer(int height) {
    auto* spacer = new QWidget;
    spacer->setFixedHeight(height);
    addRow(spacer);
}

QWidget* ChromaPaneViewController::labeledRow(const QString& title, QWidget* control, std::optional<QString> subtitle) {
    return new LabeledRow(title, control, std::move(subtitle));
}

ChromaCardView* ChromaPaneViewController::card(const std::vector<QWidget*>& rows, double separatorInset) {
    auto* card = new ChromaCardView;
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    const size_t n = rows.size();
    for (size_t i = 0; i < n; ++i) {
        QWidget* row = rows[i];
        // Radio rows paint their own backgrounds, so only the card's outer corners take its 14
        // rounding. A lone row is rounded on all four, the first on top, the last on the bottom,
        // and middle rows get radius 0. For example, three rows give top, square, bottom.
        if (auto* radio = dynamic_cast<ChromaRadioRow*>(row)) {
            if (n == 1) radio->setRowCorners(RowCorner::all, 14);
            else if (i == 0) radio->setRowCorners(RowCorner::top, 14);
            else if (i == n - 1) radio->setRowCorners(RowCorner::bottom, 14);
            else radio->setRowCorners(RowCorner::all, 0);
        }
        stack->addWidget(row);
        // A separator goes between each pair of rows, none after the last.
        if (i + 1 < n) stack->addWidget(new ChromaSeparator(separatorInset));
    }
    return card;
}

void ChromaPaneViewController::letTheWindowDecideTheWidth(QWidget* view) {
    std::vector<QWidget*> all{view};
    // findChildren is recursive, so labels nested inside cards and rows are reached too.
    for (QWidget* w : view->findChildren<QWidget*>()) all.push_back(w);
    for (QWidget* w : all) {
        if (auto* label = dynamic_cast<KitLabel*>(w)) {
            // Wrapped labels already fit narrow widths by wrapping; single-line ones get an
            // ellipsis on the right.
            if (!label->wordWrap()) label->setElideMode(Qt::ElideRight);
            if (label->minimumWidth() != 0) label->setMinimumWidth(0);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            // A QLabel cannot elide; it may at least shrink instead of widening the window.
            if (label->minimumWidth() == 0) label->setMinimumWidth(1);
        }
    }
}

}  // namespace zeduv
