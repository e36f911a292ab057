#pragma once
// The section list at the left of the settings window: one row per section with a glyph
// and a title, the current section highlighted, hover on the others. A click selects the
// row's section and tells the owner, also when it is already the current one.
#include "Zeduv/Interface/DynamicColor.h"
#include "Zeduv/Interface/SettingsSection.h"
#include "Zeduv/Interface/SidebarGlyph.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace zeduv {

class SidebarRowView;

class ChromaSidebarView : public QWidget {
public:
    struct Item {
        SettingsSection section;
        QString title;
        SidebarGlyph glyph;
        DynamicColor tint;
    };

    explicit ChromaSidebarView(std::vector<Item> items, QWidget* parent = nullptr);

    std::function<void(SettingsSection)> onSelect;
    std::optional<SettingsSection> selected() const { return selected_; }
    // Highlights the section's row (none when it has no row); with notify, tells onSelect.
    void select(SettingsSection section, bool notify);
    // Every title read again through L by its section's key.
    void refreshTitles();
    static const char* titleKey(SettingsSection section);

    SidebarRowView* rowView(SettingsSection section) const;

private:
    std::vector<Item> items_;
    std::optional<SettingsSection> selected_;
    std::map<SettingsSection, SidebarRowView*> rowViews_;
    QVBoxLayout* rowsStack_;
};

}  // namespace zeduv
