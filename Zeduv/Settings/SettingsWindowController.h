#pragma once
// The settings window's owner: the window, its sidebar and one pane per present section.
// It builds its own panes (general, transcription, history, recording, help) and takes
// bindings for the panes other rooms own (permissions, model, language, vocabulary); a
// section without a pane is left out of the sidebar. Each time a section is shown its pane
// gets the current services again before it is swapped in; a change of the interface
// language renames the sidebar and replaces every pane but the General pane.
//
// The application delegate makes one controller during service set-up, fills `services`
// and keeps it for the life of the process. Main thread only.
#include "Zeduv/Contracts/SettingsPaneBinding.h"
#include "Zeduv/Interface/SettingsSection.h"
#include "Zeduv/Interface/SidebarGlyph.h"
#include "Zeduv/Interface/DynamicColor.h"

#include <QRect>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform::core {
class Defaults;
}

namespace zeduv {

class ChromaSidebarView;
class ChromaSplitView;
class SettingsWindow;

class SettingsWindowController {
public:
    using Bindings = std::map<SettingsSection, SettingsPaneBinding>;

    // Where the window's frame is kept ("x y width height", Qt's global coordinates).
    static constexpr const char* frameKey = "SettingsWindow";
    static constexpr int sidebarWidth = 204;
    static constexpr int detailMinimumWidth = 400;
    static constexpr int paneInset = 32;

    // `bindings`: the panes of other rooms, by section. `defaults`: where the frame is kept;
    // null means Defaults::standard() at each use.
    explicit SettingsWindowController(Bindings bindings = {}, platform::core::Defaults* defaults = nullptr);
    ~SettingsWindowController();
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    // The references and callbacks handed to the panes; the delegate assigns them.
    // (`services.showSection` is the window's own and is set before every injection.)
    SettingsServices services;

    // Adds (or replaces) the pane of a section; its row appears in the sidebar.
    void registerPane(SettingsSection section, SettingsPaneBinding binding);

    // Shows the section the sidebar has selected (the first present one at first), then
    // brings the window up.
    void showSettings();
    // Selects the section in the sidebar, shows it and brings the window up.
    void showSettings(SettingsSection navigatingTo);
    // Hands the section's pane its services and swaps it into the detail area. A section
    // without a pane shows nothing new.
    void showSection(SettingsSection section);
    // The Model pane gets its services again and rebuilds its card and list, shown or not.
    void refreshModelList();

    // ---- What the window holds ----
    SettingsWindow* window() const { return window_.get(); }
    ChromaSidebarView* sidebar() const { return sidebar_; }
    QWidget* detailContainer() const { return detail_; }
    ChromaSplitView* splitView() const { return split_; }
    ChromaPaneViewController* pane(SettingsSection section) const;
    ChromaPaneViewController* currentPane() const { return current_; }
    // The sections with a pane, in sidebar order.
    std::vector<SettingsSection> presentSections() const;

    // The sidebar row of a section: glyph and tint.
    static SidebarGlyph glyph(SettingsSection section);
    static DynamicColor tint(SettingsSection section);

private:
    void addOwnBindings();
    void setupViewControllers();
    void setupSplitView();
    void buildSidebar();
    void reloadAfterLanguageChange();
    void swapDetail(ChromaPaneViewController* pane);
    void bringWindowUp();
    void restoreFrame();
    void saveFrame();
    SettingsServices servicesForPanes();
    platform::core::Defaults& defaults() const;

    platform::core::Defaults* defaults_;
    Bindings bindings_;
    std::unique_ptr<SettingsWindow> window_;
    ChromaSplitView* split_ = nullptr;
    QWidget* sidebarHost_ = nullptr;
    ChromaSidebarView* sidebar_ = nullptr;
    QWidget* detail_ = nullptr;
    // Declared after the window: destroyed first, so a pane never outlives the view tree
    // that holds its view.
    std::map<SettingsSection, std::unique_ptr<ChromaPaneViewController>> panes_;
    ChromaPaneViewController* current_ = nullptr;
    // Callbacks handed out hold this weakly.
    std::shared_ptr<SettingsWindowController*> self_;
};

}  // namespace zeduv
