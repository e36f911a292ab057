// kit's history headers first: Qt defines `forever`, a case name of the retention period.
#include "kit/TranscriptionHistory.h"

#include "SettingsTestSupport.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/ChromaSurfaceView.h"

#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/Audio/AudioDeviceManager.h"
#include "Zeduv/Audio/AudioDucker.h"
#include "Zeduv/Dictation/HotkeyManager.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/History/HistorySettingsViewController.h"
#include "Zeduv/Interface/ChromaRadioRow.h"
#include "Zeduv/Interface/ChromaSidebarView.h"
#include "Zeduv/Interface/SidebarRowView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLGroupHeader.h"
#include "Zeduv/Web/PulseService.h"
#include "Zeduv/Settings/GeneralSettingsViewController.h"
#include "Zeduv/Settings/HelpSettingsViewController.h"
#include "Zeduv/Settings/RecordingSettingsViewController.h"
#include "Zeduv/Settings/SettingsWindow.h"
#include "Zeduv/Settings/SettingsWindowController.h"
#include "Zeduv/Settings/TranscriptionSettingsViewController.h"
#include "Zeduv/Rewriting/AIStylesService.h"

#include <QKeyEvent>

#include <fstream>

using namespace zeduv;
using settingstest::SettingsTest;

namespace {

// A pane of another room: records what the window handed it.
class FakePane : public ChromaPaneViewController {
public:
    // The name serves both as the pane's title and as the entry the binding writes to the log.
    explicit FakePane(std::string name) : name(std::move(name)) {}
    QString paneTitle() const override { return zeduv::Lq(name); }
    std::string name;
};

// The first callable builds the pane. The second runs each time services are handed to it and logs
// the name, with "?" when the pane is not a FakePane and " without showSection" when showSection
// is empty. The log is captured by reference, so it must outlive the binding.
SettingsPaneBinding fakeBinding(std::string name, std::vector<std::string>& log) {
    return {[name] { return std::make_unique<FakePane>(name); },
            [name, &log](ChromaPaneViewController& pane, const SettingsServices& s) {
                log.push_back(name + (dynamic_cast<FakePane*>(&pane) ? "" : "?") + (s.showSection ? "" : " without showSection"));
            }};
}

// `injected` is the log that every fake binding in a test writes to.
class Window : public SettingsTest {
protected:
    std::vector<std::string> injected;
};

}  // namespace

TEST_F(Window, FixedWidthFirstPresentSectionAndOnlyRegisteredRows) {
    SettingsWindowController controller;
    SettingsWindow* window = controller.window();
    // The minimum and maximum widths are both 780, so only the height can grow.
    EXPECT_EQ(window->minimumSize(), QSize(780, 560));
    EXPECT_EQ(window->maximumWidth(), 780);
    // Without the other rooms' panes: general, transcription, history, recording, help.
    const std::vector<SettingsSection> present = controller.presentSections();
    EXPECT_EQ(present, (std::vector<SettingsSection>{SettingsSection::general, SettingsSection::transcription,
                                                      SettingsSection::history, SettingsSection::recording, SettingsSection::help}));
    // A section with no registered pane gets no sidebar row.
    EXPECT_EQ(controller.sidebar()->rowView(SettingsSection::permissions), nullptr);
    // Panes are created only when the window first opens.
    EXPECT_EQ(controller.currentPane(), nullptr);  // nothing until the first opening
    controller.showSettings();
    settle();
    EXPECT_EQ(controller.currentPane(), controller.pane(SettingsSection::general));
    EXPECT_TRUE(controller.sidebar()->rowView(SettingsSection::general)->isSelected());
    EXPECT_EQ(window->size(), QSize(780, 560));
    // The 204-wide sidebar leaves 780 - 204 = 576 for the pane.
    EXPECT_EQ(controller.sidebar()->width(), 204);
    // The pane sits 32 below the detail area's top and fills the rest.
    QWidget* paneView = controller.currentPane()->view();
    // mapTo gives the pane's origin in the detail container's coordinates, so the 32 is measured
    // from the container's own top.
    EXPECT_EQ(paneView->mapTo(controller.detailContainer(), QPoint(0, 0)), QPoint(0, 32));
    EXPECT_EQ(paneView->width(), 780 - 204);

    // With a permissions pane registered, that one comes first.
    SettingsWindowController withPermissions({{SettingsSection::permissions, fakeBinding("permissions", injected)}});
    withPermissions.showSettings();
    settle();
    EXPECT_EQ(withPermissions.currentPane(), withPermissions.pane(SettingsSection::permissions));
    EXPECT_TRUE(withPermissions.sidebar()->rowView(SettingsSection::permissions)->isSelected());
}

TEST_F(Window, EachPaneGetsItsServicesWhenShown) {
    SettingsWindowController controller;
    // Registering after construction still adds the sidebar row straight away.
    controller.registerPane(SettingsSection::model, fakeBinding("model", injected));
    controller.registerPane(SettingsSection::vocabulary, fakeBinding("vocabulary", injected));
    EXPECT_NE(controller.sidebar()->rowView(SettingsSection::model), nullptr);

    // Each service is built over fakes and the test defaults, then placed on controller.services
    // before any pane is shown; a pane receives them when it is shown.
    auto ducker = std::make_shared<AudioDucker>(std::make_shared<settingstest::FakeVolume>(), &defaults());
    auto hotkeys = std::make_shared<HotkeyManager>(&defaults());
    auto devices = std::make_shared<AudioDeviceManager>(std::make_shared<settingstest::FakeCatalog>(), &defaults());
    auto history = std::make_shared<kit::TranscriptionHistory>(homePath() / "history", defaults());
    auto styles = std::make_shared<AIStylesService>(homePath() / "styles", &defaults());
    auto cloud = std::make_shared<CloudAvailability>([] { return false; }, [] { return std::nullopt; }, defaults());
    PulseService pulse(&defaults(), "1.0");
    int languageChanges = 0;
    controller.services.audioDucker = ducker;
    controller.services.hotkeyManager = hotkeys;
    controller.services.audioDeviceManager = devices;
    controller.services.transcriptionHistory = history;
    controller.services.aiStylesService = styles;
    // The pulse service is passed as a plain pointer, unlike the shared services around it.
    controller.services.pulseService = &pulse;
    // Cloud availability is handed over as a getter, and the pane ends up holding the object that
    // the getter returns.
    controller.services.cloudAvailabilityRef = [cloud] { return cloud; };
    controller.services.onAppLanguageChanged = [&] { ++languageChanges; };

    controller.showSettings(SettingsSection::recording);
    auto* recording = dynamic_cast<RecordingSettingsViewController*>(controller.currentPane());
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(recording->audioDeviceManager, devices);
    EXPECT_EQ(recording->audioDucker, ducker);
    EXPECT_EQ(recording->hotkeyManager, hotkeys);
    EXPECT_TRUE(controller.sidebar()->rowView(SettingsSection::recording)->isSelected());

    controller.showSettings(SettingsSection::history);
    auto* historyPane = dynamic_cast<HistorySettingsViewController*>(controller.currentPane());
    ASSERT_NE(historyPane, nullptr);
    EXPECT_EQ(historyPane->transcriptionHistory, history);

    controller.showSettings(SettingsSection::general);
    auto* general = dynamic_cast<GeneralSettingsViewController*>(controller.currentPane());
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->pulseService, &pulse);
    // This only checks that a language hook was set; it is not called here.
    EXPECT_TRUE(general->onLanguageChanged);

    controller.showSettings(SettingsSection::transcription);
    auto* transcription = dynamic_cast<TranscriptionSettingsViewController*>(controller.currentPane());
    ASSERT_NE(transcription, nullptr);
    EXPECT_EQ(transcription->aiStylesService, styles);
    EXPECT_EQ(transcription->cloudAvailability(), cloud);
    // The get-key request shows the Model pane; the sidebar keeps Transcription.
    ASSERT_TRUE(transcription->onGetKey);
    // The get-key request moves the detail area to the Model pane but leaves the sidebar's
    // selection alone.
    transcription->onGetKey();
    EXPECT_EQ(controller.currentPane(), controller.pane(SettingsSection::model));
    EXPECT_TRUE(controller.sidebar()->rowView(SettingsSection::transcription)->isSelected());
    EXPECT_EQ(controller.sidebar()->selected(), SettingsSection::transcription);

    // The other rooms' panes get the services every time, refreshModelList too, shown or not.
    controller.showSettings(SettingsSection::vocabulary);
    controller.refreshModelList();
    // "model" is logged twice, once when onGetKey showed it and once from refreshModelList;
    // "vocabulary" is logged once, when it was shown.
    EXPECT_EQ(injected, (std::vector<std::string>{"model", "vocabulary", "model"}));
    EXPECT_EQ(controller.currentPane(), controller.pane(SettingsSection::vocabulary));
}

TEST_F(Window, ShortSavedFrameOpensAtTheMinimumAndTheFrameIsKept) {
    // The saved frame is "x y width height"; 700 by 400 is below the 780 by 560 minimum.
    defaults().setString(SettingsWindowController::frameKey, "40 50 700 400");
    {
        SettingsWindowController controller;
        controller.showSettings();
        settle();
        EXPECT_EQ(controller.window()->height(), 560);
        EXPECT_GE(controller.window()->width(), 780);
        controller.window()->move(120, 90);
        settle();
        controller.window()->close();
    }
    // After the move, the close and the end of the controller's scope, the stored frame holds the
    // new position at the enforced size.
    const auto saved = defaults().string(SettingsWindowController::frameKey);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, "120 90 780 560");
    // A frame on no present screen: centred instead.
    defaults().setString(SettingsWindowController::frameKey, "-90000 -90000 780 560");
    SettingsWindowController elsewhere;
    EXPECT_GT(elsewhere.window()->pos().x(), -1000);
}

// Only plain Control+Q quits; Q alone, or Control+Q with Shift or Alt added, does nothing.
TEST_F(Window, ControlQQuitsAndNothingElseDoes) {
    SettingsWindowController controller;
    int quits = 0;
    controller.window()->onQuit = [&] { ++quits; };
    controller.showSettings(SettingsSection::help);
    settle();
    // Sent to a widget deep in the pane: it travels up to the window.
    QWidget* inner = dynamic_cast<HelpSettingsViewController*>(controller.currentPane())->submitButton();
    const auto press = [&](Qt::KeyboardModifiers modifiers) {
        // The bare press carries the text "q", as a real key press would, while modified presses
        // carry none.
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Q, modifiers, modifiers == Qt::NoModifier ? "q" : "");
        // sendEvent delivers the event before it returns, so the quit count can be read straight
        // after each press.
        QApplication::sendEvent(inner, &event);
    };
    press(Qt::ShiftModifier | Qt::ControlModifier);
    press(Qt::NoModifier);
    press(Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(quits, 0);
    press(Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    // isQuitKeyEquivalent is static and turns down Control+W, so only Q closes the app.
    QKeyEvent w(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(SettingsWindow::isQuitKeyEquivalent(w));
}

TEST_F(Window, LanguageChangeKeepsGeneralRenamesTheSidebarReplacesTheRest) {
    // A bundle with English and German tables.
    const std::filesystem::path bundle = homePath() / "Bundle.bundle";
    for (const auto& [code, history] : {std::pair{"en", "History"}, std::pair{"de", "Verlauf"}}) {
        std::filesystem::create_directories(bundle / (std::string(code) + ".lproj"));
        std::ofstream(bundle / (std::string(code) + ".lproj") / "Localizable.strings")
            << "\"settings.history\" = \"" << history << "\";\n\"settings.general\" = \"" << (code == std::string("de") ? "Allgemein" : "General") << "\";\n";
    }
    Localization::shared().setBundle(ResourceBundle(bundle));
    // Clearing the cache keeps strings already looked up in the earlier bundle from being served
    // again.
    Localization::shared().clearCache();

    SettingsWindowController controller;
    controller.registerPane(SettingsSection::model, fakeBinding("model", injected));
    int changes = 0;
    controller.services.onAppLanguageChanged = [&] { ++changes; };
    controller.showSettings(SettingsSection::general);
    settle();
    auto* general = dynamic_cast<GeneralSettingsViewController*>(controller.currentPane());
    ASSERT_NE(general, nullptr);
    // The old panes are kept only to compare addresses after the change; they are never used
    // afterwards.
    ChromaPaneViewController* oldHistory = controller.pane(SettingsSection::history);
    ChromaPaneViewController* oldModel = controller.pane(SettingsSection::model);
    EXPECT_EQ(controller.sidebar()->rowView(SettingsSection::history)->title(), "History");

    ChromaRadioRow* german = nullptr;
    for (ChromaRadioRow* row : settingstest::kids<ChromaRadioRow>(general->view()))
        if (row->id() == "de") german = row;
    ASSERT_NE(german, nullptr);
    // The test calls the row's handler directly, in place of a click.
    german->onSelect("de");
    settle();

    EXPECT_EQ(defaults().string("appInterfaceLanguage"), "de");
    EXPECT_EQ(changes, 1);
    // The general pane keeps its identity and is retitled in place, while the other panes are
    // replaced.
    EXPECT_EQ(controller.currentPane(), general);
    EXPECT_EQ(controller.pane(SettingsSection::general), general);
    EXPECT_EQ(general->header()->titleLabel()->text(), "Allgemein");
    EXPECT_EQ(controller.sidebar()->rowView(SettingsSection::history)->title(), "Verlauf");
    EXPECT_NE(controller.pane(SettingsSection::history), oldHistory);
    EXPECT_NE(controller.pane(SettingsSection::model), oldModel);
    // Replacement panes are not loaded until they are shown.
    EXPECT_FALSE(controller.pane(SettingsSection::history)->isViewLoaded());
    controller.showSettings(SettingsSection::history);
    EXPECT_EQ(controller.currentPane()->header()->titleLabel()->text(), "Verlauf");
}
