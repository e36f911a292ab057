/*
 * Checks how SettingsDelegate connects the application menu, the audio device list, pane alerts
 * and the transcription pane's style card to the settings controller. The fixture supplies
 * defaults(), homePath() and settle(). TranscriptionSettingsViewController::styleCardMaker() is a
 * static hook, so each test sets it back to nullptr when it finishes, to keep it from reaching
 * later tests.
 */
#include "SettingsTestSupport.h"

#include "Zeduv/Audio/AudioDeviceManager.h"
#include "Zeduv/Interface/ChromaSidebarView.h"
#include "Zeduv/Interface/VLSelect.h"
#include "Zeduv/Menu/AppMenu.h"
#include "Zeduv/Settings/RecordingSettingsViewController.h"
#include "Zeduv/Settings/SettingsDelegate.h"
#include "Zeduv/Settings/SettingsWindow.h"
#include "Zeduv/Settings/TranscriptionSettingsViewController.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Styles/StyleRowView.h"
#include "support/RenderPng.h"

using namespace zeduv;
using settingstest::SettingsTest;

namespace {
class Delegate : public SettingsTest {};
}  // namespace

TEST_F(Delegate, TheMenuOpensSettingsAndFeedbackAndDeviceChangesRefillTheList) {
    AppMenu menu(nullptr);
    auto catalog = std::make_shared<settingstest::FakeCatalog>();
    catalog->devices = {{"usb", "USB Mic"}};
    auto devices = std::make_shared<AudioDeviceManager>(catalog, &defaults());
    devices->refreshDevices();
    SettingsServices services;
    services.audioDeviceManager = devices;
    std::vector<PaneAlert> shown;
    // The alert presenter records each alert and answers 1, which runPaneAlert below hands back
    // unchanged.
    auto controller = SettingsDelegate::makeController(services, &menu, [&](const PaneAlert& alert) {
        shown.push_back(alert);
        return 1;
    });
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->services.audioDeviceManager, devices);

    ASSERT_TRUE(menu.onSendFeedback);
    menu.onSendFeedback();
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(controller->sidebar()->selected(), SettingsSection::help);
    controller->window()->hide();
    ASSERT_TRUE(menu.onOpenSettings);
    // Feedback opened the help section, so reopening without a section shows help again.
    menu.onOpenSettings();  // the section chosen last
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(controller->sidebar()->selected(), SettingsSection::help);

    controller->showSettings(SettingsSection::recording);
    auto* recording = dynamic_cast<RecordingSettingsViewController*>(controller->currentPane());
    ASSERT_NE(recording, nullptr);
    // The popup lists two items for the one catalog device. The second device reaches it only
    // after refreshDevices followed by devicesChanged, which makes three.
    EXPECT_EQ(recording->popup()->items().size(), 2);
    catalog->devices.push_back({"hdmi", "HDMI In"});
    devices->refreshDevices();
    SettingsDelegate::devicesChanged(controller.get());
    EXPECT_EQ(recording->popup()->items().size(), 3);

    // The panes' confirmations go through the delegate's alerts.
    EXPECT_EQ(runPaneAlert({"t", "m", {"OK", "Cancel"}}), 1);
    EXPECT_EQ(shown.size(), 1u);
    SettingsDelegate::devicesChanged(nullptr);  // no window: nothing
    TranscriptionSettingsViewController::styleCardMaker() = nullptr;
}

TEST_F(Delegate, TheTranscriptionPaneGetsTheStylesRoomsCard) {
    auto styles = std::make_shared<AIStylesService>(homePath() / "styles", &defaults());
    // Index 1 of allStyles is made active so that the later pick of builtin.none is a real change.
    ASSERT_TRUE(styles->setActiveStyle(styles->allStyles().at(1).id));
    // Installs the style-card maker that the pane uses; the block below ends, destroying the pane,
    // before the hook is cleared.
    SettingsDelegate::connectStyleCard();
    {
        TranscriptionSettingsViewController pane;
        pane.aiStylesService = styles;
        pane.setCloudAvailability(std::make_shared<CloudAvailability>([] { return true; }, [] { return std::nullopt; }, defaults()));
        pane.view()->resize(576, 560);
        pane.view()->show();
        pane.viewWillAppear();
        settle();
        auto* card = dynamic_cast<StyleRowView*>(pane.styleRowView());
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->state(), kit::StyleRowState::enabled);
        testsupport::renderPng(*pane.view(), "settings", "transcription-style-card");
        // A pick in the card makes the style active and gives the manual rules back.
        card->onSelectStyle("builtin.none");
        EXPECT_EQ(styles->activeStyle().id, "builtin.none");
        EXPECT_FALSE(pane.styleInCharge());
    }
    TranscriptionSettingsViewController::styleCardMaker() = nullptr;
}
