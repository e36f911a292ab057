/*
 * Builds and runs the styles window's sidebar: a heading, a scrolling list of style rows under a
 * built-in and a custom caption, and an add button that calls onAddCustom. A row click goes
 * through rowClicked to choose, which records selectedStyleID_, redraws the highlight and reports
 * a StylesSelection through onSelect. Lookups by ID search the public styles vector filled by
 * reloadStyles, while the rows come from AIStylesBuiltIn::makeAll and the service's customStyles,
 * so the two only match when reloadStyles runs before rebuildRows, as loadView and
 * selectAfterDeletion do. Callbacks hold a weak pointer to self_ instead of this.
 */
#include "Zeduv/Styles/StylesSidebarViewController.h"
#include "Zeduv/Interface/VLScroller.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/ChromaSidebarSurfaceView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Rewriting/AIStylesBuiltIn.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Styles/StyleSidebarRow.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zeduv {

StylesSidebarViewController::StylesSidebarViewController(AIStylesService& stylesService,
                                                         std::function<void(const StylesSelection&)> onSelect,
                                                         std::function<void()> onAddCustom)
    : stylesService_(stylesService), onSelect_(std::move(onSelect)), onAddCustom_(std::move(onAddCustom)) {}

StylesSidebarViewController::~StylesSidebarViewController() {
    // Resetting self_ first makes every weak.lock() in pending row or button callbacks fail, so
    // they do nothing once destruction starts.
    self_.reset();
    // A view with a parent belongs to that parent; only an unparented pane is deleted here.
    if (view_ && !view_->parent()) delete view_;
}

QWidget* StylesSidebarViewController::view() {
    if (!view_) loadView();
    return view_;
}

void StylesSidebarViewController::reloadStyles() { styles = stylesService_.allStyles(); }

void StylesSidebarViewController::loadView() {
    auto* pane = new ChromaSidebarSurfaceView();
    view_ = pane;
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 32, 0, 16);
    column->setSpacing(0);

    auto* heading = new KitLabel(Lq("styles.window.title"), pane);
    heading->setFont(VLFont::display(15, 800));
    heading->setColor(VLColor::textPrimary());
    auto* headingRow = new QHBoxLayout();
    headingRow->setContentsMargins(18, 0, 12, 0);
    headingRow->addWidget(heading);
    column->addLayout(headingRow);
    column->addSpacing(12);

    auto* scroll = new QScrollArea(pane);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    VLScroller::install(scroll);
    // Created without a parent; setWidget below hands ownership to the scroll area.
    list_ = new QWidget();
    // The pane's surface shows through the scroll area.
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    for (QWidget* w : {static_cast<QWidget*>(scroll), scroll->viewport(), list_}) {
        w->setPalette(clear);
        w->setAutoFillBackground(false);
    }
    listStack_ = new QVBoxLayout(list_);
    listStack_->setContentsMargins(0, 0, 0, 0);
    listStack_->setSpacing(6);
    listStack_->setAlignment(Qt::AlignTop);
    scroll->setWidget(list_);
    auto* scrollRow = new QHBoxLayout();
    scrollRow->setContentsMargins(12, 0, 12, 0);
    scrollRow->addWidget(scroll);
    column->addLayout(scrollRow, 1);
    column->addSpacing(12);

    ctaButton_ = new VLButton(Lq("styles.add.custom"), VLButton::Style::secondary, VLButton::Size::medium, pane);
    std::weak_ptr<StylesSidebarViewController*> weak = self_;
    ctaButton_->onClick = [weak] {
        auto self = weak.lock();
        if (self && (*self)->onAddCustom_) (*self)->onAddCustom_();
    };
    auto* buttonRow = new QHBoxLayout();
    buttonRow->setContentsMargins(12, 0, 12, 0);
    buttonRow->addWidget(ctaButton_);
    column->addLayout(buttonRow);

    // Reload before rebuilding so find searches the same styles the new rows show.
    reloadStyles();
    rebuildRows();
}

void StylesSidebarViewController::addCaption(const QString& text, int topGap) {
    auto* container = new QWidget();
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(9, topGap, 0, 0);
    // Captions are stored uppercased, so captions() returns the uppercased text, not the localized
    // string as given.
    auto* caption = new KitLabel(text.toUpper(), container);
    QFont font = VLFont::display(9, 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.08);
    caption->setFont(font);
    caption->setColor(VLColor::textTertiary());
    layout->addWidget(caption);
    listStack_->addWidget(container);
    captionViews_.push_back(caption);
}

std::vector<QString> StylesSidebarViewController::captions() const {
    std::vector<QString> out;
    // The cast holds because addCaption only pushes KitLabel pointers.
    for (auto* c : captionViews_) out.push_back(static_cast<KitLabel*>(c)->text());
    return out;
}

void StylesSidebarViewController::rebuildRows() {
    // Before loadView, listStack_ and ctaButton_ are still null, so a rebuild waits for the view.
    if (!view_) return;
    // Rows go later: this may run inside a row's own click.
    while (QLayoutItem* item = listStack_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hiding takes the old widget off screen at once, even though its deletion is
            // deferred.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    rowsByStyleID_.clear();
    captionViews_.clear();
    std::weak_ptr<StylesSidebarViewController*> weak = self_;
    auto addRow = [&](const kit::AIStyle& style) {
        auto* row = new StyleSidebarRow(style);
        // The style is copied into the closure, so a click reports the style as it was at this
        // rebuild.
        row->onClick = [weak, style] {
            if (auto self = weak.lock()) (*self)->rowClicked(style);
        };
        listStack_->addWidget(row);
        // A repeated ID overwrites the earlier entry, leaving only the last row with that ID
        // reachable for highlighting.
        rowsByStyleID_[style.id] = row;
    };
    addCaption(Lq("styles.section.builtin"), 0);
    for (const auto& style : AIStylesBuiltIn::makeAll()) addRow(style);
    addCaption(Lq("styles.section.custom"), 8);
    for (const auto& style : stylesService_.customStyles()) addRow(style);
    ctaButton_->setStyle(VLButton::Style::secondary);
    ctaButton_->setTitle(Lq("styles.add.custom"));
    applyHighlight();
}

void StylesSidebarViewController::applyHighlight() {
    // With no selection, or an ID that has no row, every row ends up unhighlighted.
    for (auto& [id, row] : rowsByStyleID_) row->setSelected(selectedStyleID_ && *selectedStyleID_ == id);
}

// The returned pointer points into styles and dangles after the next reloadStyles; callers copy
// the style before calling choose or onSelect.
const kit::AIStyle* StylesSidebarViewController::find(const std::string& id) const {
    for (const auto& s : styles)
        if (s.id == id) return &s;
    return nullptr;
}

void StylesSidebarViewController::rowClicked(const kit::AIStyle& style) {
    // A click on the already-selected row returns without asking canSwitchAway or reporting
    // anything.
    if (selectedStyleID_ && *selectedStyleID_ == style.id) return;
    if (canSwitchAway && !canSwitchAway()) return;
    choose(style);
}

void StylesSidebarViewController::choose(const kit::AIStyle& style) {
    selectedStyleID_ = style.id;
    applyHighlight();
    // StylesSelection::of picks built-in or custom from the style's isBuiltIn flag.
    if (onSelect_) onSelect_(StylesSelection::of(style));
}

void StylesSidebarViewController::selectFirstAvailable() {
    if (styles.empty()) return;
    const kit::AIStyle first = styles.front();
    choose(first);
}

// After a deletion, the first remaining custom style is selected; with none left, the first entry
// of styles is. canSwitchAway is not asked.
void StylesSidebarViewController::selectAfterDeletion() {
    reloadStyles();
    rebuildRows();
    const auto& custom = stylesService_.customStyles();
    if (!custom.empty()) {
        const kit::AIStyle first = custom.front();
        choose(first);
    } else {
        selectFirstAvailable();
    }
}

// Reports the current selection again so the editor reloads it; the highlight does not change, and
// an ID no longer in styles does nothing.
void StylesSidebarViewController::reselectCurrentForRefresh() {
    if (!selectedStyleID_) return;
    if (const auto* style = find(*selectedStyleID_)) {
        const kit::AIStyle current = *style;
        if (onSelect_) onSelect_(StylesSelection::of(current));
    }
}

// Unlike a click, this skips both canSwitchAway and the already-selected check, so selecting the
// current ID reports it again; an unknown ID is ignored.
void StylesSidebarViewController::select(const std::string& styleID) {
    if (const auto* style = find(styleID)) {
        const kit::AIStyle chosen = *style;
        choose(chosen);
    }
}

}  // namespace zeduv
