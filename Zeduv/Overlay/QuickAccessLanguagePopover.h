#pragma once
// The orb's language picker: the favourite languages in cycle order (the current one marked,
// a current language that is no favourite first), a divider and the entry that opens the
// Language settings. A click closes the popover and reports at once, without waiting for the
// fade. It has no keys of its own: Escape comes from the base. Its rows are rebuilt at every
// showing and, while it shows, whenever the owner calls reload() after a language change.
#include "Zeduv/Interface/VLOrbPopover.h"
#include "Zeduv/Languages/LanguagePickerRowView.h"
#include "kit/LanguagePickerRow.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class QVBoxLayout;

namespace kit {
class TranscriptionLanguageStore;
}

namespace zeduv {

class QuickAccessLanguagePopover : public VLOrbPopover {
public:
    // Reads the process's shared language store.
    QuickAccessLanguagePopover();
    explicit QuickAccessLanguagePopover(kit::TranscriptionLanguageStore& store);

    std::function<void(const std::string&)> onSelect;
    std::function<void()> onOpenAllLanguages;

    void reload();

    const std::vector<kit::LanguagePickerRow>& rows() const { return rows_; }
    LanguagePickerRowView* rowView(int index) const;
    // The stack's views in order (rows and dividers).
    std::vector<QWidget*> stackViews() const;

protected:
    void popoverWillShow() override { reload(); }
    std::vector<QWidget*> cascadeViews() const override;

private:
    void activate(const std::string& code);
    void openAllLanguages();

    kit::TranscriptionLanguageStore& store_;
    QVBoxLayout* stack_ = nullptr;
    std::vector<kit::LanguagePickerRow> rows_;
    std::map<int, LanguagePickerRowView*> rowViews_;
};

}  // namespace zeduv
