/*
 * Builds the settings sidebar as a vertical stack of rows, one per item, and keeps each row in a
 * map keyed by section that select, refreshTitles and rowView all read. A row click goes through
 * select with notify set, which re-marks every row and then calls onSelect, even when that section
 * is already current. The stack ends in a stretch so the rows stay packed at the top.
 */
#include "Zeduv/Interface/ChromaSidebarView.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/SidebarRowView.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zeduv {

ChromaSidebarView::ChromaSidebarView(std::vector<Item> items, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), rowsStack_(new QVBoxLayout(this)) {
    setFixedWidth(204);
    resize(204, 500);
    rowsStack_->setContentsMargins(12, 36, 12, 0);
    rowsStack_->setSpacing(2);
    for (const Item& item : items_) {
        auto* row = new SidebarRowView(item.glyph, item.tint, item.title);
        // The row's callback holds a guarded pointer, so a click after the sidebar is destroyed
        // does nothing.
        QPointer<ChromaSidebarView> self(this);
        const SettingsSection section = item.section;
        row->onClick = [self, section] {
            if (self) self->select(section, true);
        };
        // A duplicate section overwrites the map entry, so only its last row is tracked by select
        // and refreshTitles, though both rows stay in the stack.
        rowViews_[item.section] = row;
        rowsStack_->addWidget(row);
        row->attachShadow();
    }
    rowsStack_->addStretch(1);
}

void ChromaSidebarView::select(SettingsSection section, bool notify) {
    selected_ = section;
    // Every row is re-marked, so a section with no row leaves no row highlighted but still becomes
    // selected_.
    for (auto& [key, row] : rowViews_) row->setSelected(key == section);
    if (notify)
        if (auto callback = onSelect) callback(section);
}

const char* ChromaSidebarView::titleKey(SettingsSection section) {
    switch (section) {
    case SettingsSection::permissions: return "settings.permissions";
    case SettingsSection::general: return "settings.general";
    case SettingsSection::model: return "settings.transcriptionEngine";
    case SettingsSection::language: return "settings.language";
    case SettingsSection::transcription: return "settings.transcription";
    case SettingsSection::vocabulary: return "settings.vocabulary";
    case SettingsSection::history: return "settings.history";
    case SettingsSection::recording: return "settings.recording";
    case SettingsSection::help: return "settings.help";
    }
    // Fallback for a value outside the listed sections.
    return "";
}

void ChromaSidebarView::refreshTitles() {
    // Titles come from the key table by section, not from the Item titles given at construction.
    for (auto& [section, row] : rowViews_) row->setTitle(Lq(titleKey(section)));
}

SidebarRowView* ChromaSidebarView::rowView(SettingsSection section) const {
    auto it = rowViews_.find(section);
    return it == rowViews_.end() ? nullptr : it->second;
}

}  // namespace zeduv
