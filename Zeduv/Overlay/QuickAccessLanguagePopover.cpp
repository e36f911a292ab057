/*
 * Builds the orb's language picker: the picker model turns the store's favourites and selected
 * language into rows, and each row becomes a view in a vertical stack on the base popover's card.
 * reload() is the only place rows are made; it replaces rows_, takes down the previous views and
 * refills rowViews_, keyed by row index, which both rowView() and the cascade read. A row's click
 * goes through a guarded pointer to activate() or openAllLanguages(), and each of them dismisses
 * the popover before calling the owner's callback.
 */
#include "Zeduv/Overlay/QuickAccessLanguagePopover.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "kit/LanguagePickerModel.h"
#include "kit/TranscriptionLanguageStore.h"
#include "kit/WhisperLanguages.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zeduv {

namespace {

using LanguageRowKind = kit::LanguagePickerRow::Kind;

// Maps each Whisper language code to its display title; the map is built on the first call and
// shared after that. If a code appeared twice, the title of its last entry would win.
const std::map<std::string, std::string>& titles() {
    static const std::map<std::string, std::string> map = [] {
        std::map<std::string, std::string> m;
        for (const auto& language : kit::WhisperLanguages::all()) m[language.code] = kit::WhisperLanguages::title(language.name);
        return m;
    }();
    return map;
}

}  // namespace

QuickAccessLanguagePopover::QuickAccessLanguagePopover()
    : QuickAccessLanguagePopover(kit::TranscriptionLanguageStore::shared()) {}

QuickAccessLanguagePopover::QuickAccessLanguagePopover(kit::TranscriptionLanguageStore& store)
    : VLOrbPopover(228), store_(store) {
    // The layout is built on the card, so every row that reload() adds lands inside the card, with
    // 6-pt margins and 3-pt gaps between rows.
    stack_ = new QVBoxLayout(card());
    stack_->setContentsMargins(6, 6, 6, 6);
    stack_->setSpacing(3);
    card()->setAccessibleName(Lq("settings.language"));
}

// Only language rows and the all-languages row have entries, so the index of a divider, or an
// index outside the rows, gives null.
LanguagePickerRowView* QuickAccessLanguagePopover::rowView(int index) const {
    auto it = rowViews_.find(index);
    return it == rowViews_.end() ? nullptr : it->second;
}

std::vector<QWidget*> QuickAccessLanguagePopover::stackViews() const {
    std::vector<QWidget*> views;
    for (int i = 0; i < stack_->count(); ++i)
        if (QWidget* w = stack_->itemAt(i)->widget()) views.push_back(w);
    return views;
}

void QuickAccessLanguagePopover::reload() {
    // The language dictations really use: the stored one, else the store's default.
    const std::string current = store_.selectedLanguage();
    // The number of known languages goes to the model together with the favourites; the
    // all-languages row later shows the count the model puts in row.count.
    const int allCount = static_cast<int>(kit::WhisperLanguages::all().size());
    rows_ = kit::LanguagePickerModel::rows(store_.favorites(), current, L("language.autoDetect"), titles(), allCount);

    // The old rows go on the next turn: a reload may come from one of their own clicks.
    while (QLayoutItem* item = stack_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden now so the old row does not show next to the new ones until its deferred
            // deletion runs.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout item to the caller, so it is freed here; deleting the item
        // does not delete its widget, which deleteLater() handles.
        delete item;
    }
    rowViews_.clear();

    // If the popover is destroyed while a row's click is still pending, the guarded pointer turns
    // that click into a no-op instead of a call on a freed object.
    QPointer<QuickAccessLanguagePopover> self(this);
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const kit::LanguagePickerRow& row = rows_[static_cast<size_t>(i)];
        QWidget* view = nullptr;
        switch (row.kind) {
        case LanguageRowKind::language: {
            auto* r = new LanguagePickerRowView(qs(row.name), row.isCurrent, LanguagePickerRowView::Kind::language(),
                                                [self, code = row.code] {
                                                    if (self) self->activate(code);
                                                });
            // Keyed by the row's position in rows_, so rowView(i) and rows()[i] always describe
            // the same row.
            rowViews_[i] = r;
            view = r;
            break;
        }
        case LanguageRowKind::allLanguages: {
            auto* r = new LanguagePickerRowView(Lq("quickAccess.language.popover.allLanguages"), false,
                                                LanguagePickerRowView::Kind::allLanguages(row.count), [self] {
                                                    if (self) self->openAllLanguages();
                                                });
            rowViews_[i] = r;
            view = r;
            break;
        }
        // Dividers are never stored in rowViews_, so they have no rowView() and take no part in
        // the cascade.
        case LanguageRowKind::divider: view = LanguagePickerRowView::dividerView(); break;
        }
        // With the card as parent, any row not yet deleted is destroyed together with the card.
        view->setParent(card());
        stack_->addWidget(view);
        view->show();
    }
    // The number of rows follows the number of favourites, so the card is resized after every
    // rebuild.
    sizeToFitCard();
}

std::vector<QWidget*> QuickAccessLanguagePopover::cascadeViews() const {
    std::vector<QWidget*> views;
    // The map is ordered by index, so the cascade gets the clickable rows from top to bottom.
    for (const auto& [index, view] : rowViews_) views.push_back(view);
    return views;
}

void QuickAccessLanguagePopover::activate(const std::string& code) {
    dismiss();  // only while shown and not already going
    // The code reported is the one captured when the row was built.
    if (onSelect) onSelect(code);
}

void QuickAccessLanguagePopover::openAllLanguages() {
    dismiss();
    if (onOpenAllLanguages) onOpenAllLanguages();
}

}  // namespace zeduv
