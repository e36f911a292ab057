/*
 * Covers the general settings pane: the interface-language radio rows and how many languages the
 * footer counts, the launch-at-login switch backed by a desktop entry that LaunchAtLogin reads and
 * writes under the test home, the logging and rollback when that write fails, and the usage-ping
 * switch writing into PulseService's store. Every pane is built on the fixture's defaults and home
 * folder.
 */
#include "SettingsTestSupport.h"

#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/Interface/ChromaRadioRow.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLToggle.h"
#include "Zeduv/Settings/GeneralSettingsViewController.h"
#include "Zeduv/Settings/LaunchAtLogin.h"
#include "Zeduv/Web/PulseService.h"
#include "platform/core/Logging.h"

#include <QTest>

#include <fstream>
#include <sstream>

using namespace zeduv;
using settingstest::kids;
using settingstest::SettingsTest;

namespace {

class General : public SettingsTest {
protected:
    std::vector<ChromaRadioRow*> rows(GeneralSettingsViewController& pane) { return kids<ChromaRadioRow>(pane.view()); }
    // Collects the ids of the selected rows; the list is empty when the stored code matches no
    // row.
    std::vector<QString> selectedIDs(GeneralSettingsViewController& pane) {
        std::vector<QString> ids;
        for (ChromaRadioRow* row : rows(pane))
            if (row->isSelected()) ids.push_back(row->id());
        return ids;
    }
    std::filesystem::path autostart() const { return homePath() / "config" / "autostart"; }
    // Overwrites zeduv.desktop completely on each call, creating the autostart folder first if it
    // is missing.
    void writeEntry(const std::string& text) {
        std::filesystem::create_directories(autostart());
        std::ofstream(autostart() / "zeduv.desktop") << text;
    }
};

}  // namespace

TEST_F(General, LanguageRowsFollowTheStoredCode) {
    {
        GeneralSettingsViewController pane;
        EXPECT_EQ(selectedIDs(pane), std::vector<QString>{"system"});
    }
    // With no code stored the system row is selected, while an unknown code such as "xx" leaves no
    // row selected.
    defaults().setString("appInterfaceLanguage", "xx");
    {
        GeneralSettingsViewController pane;
        EXPECT_TRUE(selectedIDs(pane).empty());
        int changes = 0;
        pane.onLanguageChanged = [&] { ++changes; };
        // Choosing a row replaces the unknown code, rebuilds the pane and tells the window once.
        rows(pane).back()->onSelect("en");
        settle();
        EXPECT_EQ(defaults().string("appInterfaceLanguage"), "en");
        EXPECT_EQ(selectedIDs(pane), std::vector<QString>{"en"});
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(General, TheFooterCountsTheLanguagesWithATable) {
    // Today's bundle: English only.
    EXPECT_EQ(GeneralSettingsViewController::languages().size(), 2u);
    const std::filesystem::path bundle = homePath() / "Sixteen.bundle";
    for (const auto& language : GeneralSettingsViewController::allLanguages()) {
        if (language.code == "system") continue;
        // One folder with the footer text for each language except system; with sixteen of them,
        // the pane shows 17 rows (the sixteen plus system) and the footer reads "16 offered".
        std::filesystem::create_directories(bundle / (language.code + ".lproj"));
        std::ofstream(bundle / (language.code + ".lproj") / "Localizable.strings") << "\"general.languageFooter\" = \"%d offered\";\n";
    }
    Localization::shared().setBundle(ResourceBundle(bundle));
    GeneralSettingsViewController pane;
    EXPECT_EQ(rows(pane).size(), 17u);
    bool found = false;
    for (KitLabel* label : kids<KitLabel>(pane.view())) found = found || label->text() == "16 offered";
    EXPECT_TRUE(found);
}

TEST_F(General, LaunchAtLoginReadsTheAutostartEntry) {
    LaunchAtLogin login;
    EXPECT_EQ(login.entryPath(), autostart() / "zeduv.desktop");
    EXPECT_FALSE(login.isEnabled());
    writeEntry("[Desktop Entry]\nType=Application\nExec=zeduv\n");
    EXPECT_TRUE(login.isEnabled());
    // Spaces around the '=' still count, so this entry reads as switched off.
    writeEntry("[Desktop Entry]\nType=Application\nHidden = true\nExec=zeduv\n");
    EXPECT_FALSE(login.isEnabled());
    // Hidden in another group does not count.
    writeEntry("[Desktop Entry]\nExec=zeduv\n[Desktop Action x]\nHidden=true\n");
    EXPECT_TRUE(login.isEnabled());

    // The switch follows the entry each time the pane is about to appear.
    GeneralSettingsViewController pane;
    // Building the view sets the switch from the entry as it stands, and each later viewWillAppear
    // reads it again.
    pane.view();
    EXPECT_TRUE(pane.launchAtLoginToggle()->isOn());
    writeEntry("[Desktop Entry]\nHidden=true\n");
    pane.viewWillAppear();
    EXPECT_FALSE(pane.launchAtLoginToggle()->isOn());
}

TEST_F(General, SwitchingOnWritesAnEntryThatRunsThisBinary) {
    LaunchAtLogin login(autostart(), "/opt/My Apps/ze\"du$v`\\%x");
    ASSERT_TRUE(login.setEnabled(true));
    std::ifstream in(login.entryPath());
    std::stringstream text;
    text << in.rdbuf();
    // Inside the quotes, each '"', '$', '`' and '\' is preceded by two backslashes and '%' is
    // doubled. For example, ze"du becomes ze\\"du and a single backslash becomes four. A plain
    // path is only wrapped in quotes, as the last check shows.
    EXPECT_NE(text.str().find("Exec=\"/opt/My Apps/ze\\\\\"du\\\\$v\\\\`\\\\\\\\%%x\"\n"), std::string::npos) << text.str();
    EXPECT_TRUE(login.isEnabled());
    // Switching off deletes the entry file rather than marking it Hidden.
    ASSERT_TRUE(login.setEnabled(false));
    EXPECT_FALSE(std::filesystem::exists(login.entryPath()));
    EXPECT_EQ(LaunchAtLogin::execValue("/usr/bin/zeduv"), "\"/usr/bin/zeduv\"");
}

TEST_F(General, AFailedSwitchIsLoggedAndTheToggleGoesBack) {
    // The autostart "folder" is a file: nothing can be written under it.
    std::filesystem::create_directories(autostart().parent_path());
    // A file stands where the autostart folder should be, so creating the entry fails.
    std::ofstream(autostart()) << "not a folder";
    std::vector<std::string> lines;
    platform::core::Log::setSink([&](const std::string& line) { lines.push_back(line); });
    GeneralSettingsViewController pane;
    pane.view()->resize(560, 700);
    pane.view()->show();
    settle();
    VLToggle* toggle = pane.launchAtLoginToggle();
    ASSERT_FALSE(toggle->isOn());
    QTest::mouseClick(toggle, Qt::LeftButton);
    settle();
    // The sink captures the local lines by reference, so it is removed before lines goes out of
    // scope. Exactly one line is logged, and the toggle is back off.
    platform::core::Log::setSink(nullptr);
    EXPECT_FALSE(toggle->isOn());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Launch at Login failed: ", 0), 0u) << lines[0];
}

TEST_F(General, TheUsagePingSwitchWritesIntoTheServiceStore) {
    {
        GeneralSettingsViewController pane;
        pane.view()->show();
        // With no service the switch shows on, and clicking it writes nothing into the application
        // defaults.
        EXPECT_TRUE(pane.pulseToggle()->isOn());  // no service: on, and nothing stored
        QTest::mouseClick(pane.pulseToggle(), Qt::LeftButton);
        EXPECT_FALSE(defaults().object(PulseService::enabledKey));
    }
    auto store = platform::core::Defaults::inMemory();
    PulseService pulse(store.get(), "1.0");
    GeneralSettingsViewController pane;
    pane.pulseService = &pulse;
    pane.view()->show();
    // With a service, the click turns the service off and writes false into the service's own
    // store.
    QTest::mouseClick(pane.pulseToggle(), Qt::LeftButton);
    EXPECT_FALSE(pulse.isEnabled());
    EXPECT_EQ(store->object(PulseService::enabledKey), platform::core::DefaultsValue(false));
}
