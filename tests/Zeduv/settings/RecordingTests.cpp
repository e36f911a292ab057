/*
 * Tests the recording pane: percent text and the parsing of typed percentages, the microphone list
 * built from an AudioDeviceManager over a FakeCatalog, and the hotkey, double-tap, delay and
 * ducking controls. These controls write both to their managers and to the store, each with its
 * stored type. Services are shared pointers assigned before view() builds the pane. A pane without
 * them shows fallback values and writes only the cue-sound settings. After the manager changes,
 * rebuildPopup is called explicitly to refresh the list.
 */
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Dictation/RecordingCoordinator.h"

#include "SettingsTestSupport.h"
#include "Zeduv/Interface/PlainText.h"
#include "Zeduv/Audio/AudioDeviceManager.h"
#include "Zeduv/Audio/AudioDucker.h"
#include "Zeduv/Dictation/HotkeyManager.h"
#include "Zeduv/Dictation/ModifierKey.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLSelect.h"
#include "Zeduv/Interface/VLSlider.h"
#include "Zeduv/Interface/VLStepperPill.h"
#include "Zeduv/Interface/VLToggle.h"
#include "Zeduv/Settings/CommitTextField.h"
#include "Zeduv/Settings/RecordingSettingsViewController.h"

#include <QTest>

using namespace zeduv;
using settingstest::SettingsTest;
using platform::core::DefaultsValue;

namespace {

class Recording : public SettingsTest {
protected:
    // A fresh catalog for each test; devices() wraps it in a manager and refreshes once so the
    // pane finds a filled list.
    std::shared_ptr<settingstest::FakeCatalog> catalog = std::make_shared<settingstest::FakeCatalog>();
    std::shared_ptr<AudioDeviceManager> devices() {
        auto manager = std::make_shared<AudioDeviceManager>(catalog, &defaults());
        manager->refreshDevices();
        return manager;
    }
};

}  // namespace

TEST_F(Recording, PercentTextAndTypedPercentages) {
    // 12.5 rounds up to 13 and 12.4 down to 12.
    EXPECT_EQ(RecordingSettingsViewController::percentText(0.125), "13%");
    EXPECT_EQ(RecordingSettingsViewController::percentText(0.124), "12%");
    EXPECT_EQ(RecordingSettingsViewController::percentText(0), "0%");

    RecordingSettingsViewController pane;
    pane.view();
    CommitTextField* field = pane.soundsBadge();
    VLSlider* slider = pane.soundsSlider();
    const struct {
        const char* typed;
        std::optional<double> stored;  // none: reverted, nothing stored
        const char* shown;
    } cases[] = {
        {"150", 1.0, "100%"},
        {"-20", 0.2, "20%"},
        {"4 5", 0.45, "45%"},
        {"abc", std::nullopt, "45%"},
        {"1234567890123456789012345", std::nullopt, "45%"},
        {"0", 0.0, "0%"},
    };
    for (const auto& c : cases) {
        // Each case starts with no stored value, so the reverted cases prove nothing was written.
        defaults().remove(RecordingCoordinator::soundsVolumeKey);
        field->setText(c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text(), c.shown) << c.typed;
        if (c.stored) {
            // The slider holds the committed value as a fraction from 0 to 1.
            EXPECT_NEAR(slider->value(), *c.stored, 1e-9) << c.typed;
            EXPECT_NEAR(defaults().doubleValue(RecordingCoordinator::soundsVolumeKey), *c.stored, 1e-6) << c.typed;
        } else {
            EXPECT_FALSE(defaults().object(RecordingCoordinator::soundsVolumeKey)) << c.typed;
        }
    }
}

TEST_F(Recording, MicrophoneListAndChoice) {
    catalog->devices = {{"usb", "USB Mic"}, {"hdmi", "HDMI In"}};
    catalog->defaultDevice = catalog->devices[1];
    defaults().setString(AudioDeviceManager::selectedInputDeviceUIDKey, "hdmi");
    RecordingSettingsViewController pane;
    pane.audioDeviceManager = devices();
    pane.view();
    VLSelect* popup = pane.popup();
    // Entry 0 is the system default, named after the catalog's default device; device i of the
    // catalog is entry i + 1, so the stored "hdmi" selects entry 2.
    EXPECT_EQ(popup->items(), (QStringList{"System Default (HDMI In)", "USB Mic", "HDMI In"}));
    EXPECT_EQ(popup->selectedIndex(), 2);
    pane.deviceSelected(1);
    EXPECT_EQ(defaults().string(AudioDeviceManager::selectedInputDeviceUIDKey), "usb");
    pane.deviceSelected(7);  // beyond the list: nothing
    EXPECT_EQ(defaults().string(AudioDeviceManager::selectedInputDeviceUIDKey), "usb");
    // The system entry removes the choice rather than storing an empty one.
    pane.deviceSelected(0);
    EXPECT_FALSE(defaults().object(AudioDeviceManager::selectedInputDeviceUIDKey));

    // The stored device is gone: the list falls back to the first entry; no default: "—".
    defaults().setString(AudioDeviceManager::selectedInputDeviceUIDKey, "usb");
    catalog->devices = {{"hdmi", "HDMI In"}};
    catalog->defaultDevice.reset();
    auto manager = std::make_shared<AudioDeviceManager>(catalog, &defaults());
    pane.audioDeviceManager = manager;
    manager->refreshDevices();
    // Written after refreshDevices, so whatever the refresh does with the key, rebuildPopup meets
    // a stored uid that is missing from the list.
    defaults().setString(AudioDeviceManager::selectedInputDeviceUIDKey, "usb");
    pane.rebuildPopup();
    EXPECT_EQ(popup->items(), (QStringList{"System Default (—)", "HDMI In"}));
    EXPECT_EQ(popup->selectedIndex(), 0);
}

TEST_F(Recording, KeySettingsGoIntoTheManagerAndAreStoredWithTheirTypes) {
    auto hotkeys = std::make_shared<HotkeyManager>(&defaults());
    auto ducker = std::make_shared<AudioDucker>(std::make_shared<settingstest::FakeVolume>(), &defaults());
    RecordingSettingsViewController pane;
    pane.hotkeyManager = hotkeys;
    pane.audioDucker = ducker;
    pane.view()->show();
    settle();
    VLSelect* keys = pane.hotkeyPopup();
    const std::vector<ModifierKey> all = ModifierKey::all();
    // One entry for each ModifierKey, in the order of ModifierKey::all().
    ASSERT_EQ(keys->items().size(), static_cast<qsizetype>(all.size()));
    EXPECT_EQ(all[static_cast<std::size_t>(keys->selectedIndex())].keyCode, hotkeys->selectedModifierKeyCode);
    // Fn/Globe is listed but cannot be picked.
    EXPECT_TRUE(keys->isItemDisabled(0));
    EXPECT_FALSE(keys->isItemDisabled(1));
    // buildMenu hands over a new QMenu, deleted here by unique_ptr.
    std::unique_ptr<QMenu> menu(keys->buildMenu());
    EXPECT_FALSE(menu->actions().at(0)->isEnabled());
    EXPECT_EQ(menu->actions().at(0)->toolTip(), zeduv::PlainText::toolTip(zeduv::Lq("hotkey.fnGlobe.unavailable")));

    pane.hotkeySelected(1);  // Left Control
    EXPECT_EQ(hotkeys->selectedModifierKeyCode, 59);
    // Stored as a 64-bit integer, not as a double or a string.
    EXPECT_EQ(defaults().object(HotkeyManager::recordingHotkeyKeyCodeKey), DefaultsValue(std::int64_t{59}));
    // The double-tap line names the new key.
    EXPECT_EQ(pane.doubleTapSubtitle()->text().toStdString(), formatText(L("hotkey.doubleTapHint"), {L("hotkey.leftControl")}));

    QTest::mouseClick(pane.doubleTapToggle(), Qt::LeftButton);
    EXPECT_EQ(defaults().object(HotkeyManager::doubleTapHandsFreeEnabledKey), DefaultsValue(hotkeys->doubleTapEnabled));

    // The delay stays within 0 ... 2 s.
    VLStepperPill* delay = pane.delayStepper();
    delay->setValue(1.95);
    // Three steps up from 1.95 stop at 2.0 instead of overshooting; three down from 0.05 stop at
    // 0.
    for (int i = 0; i < 3; ++i) delay->upButton()->onClick();
    EXPECT_DOUBLE_EQ(delay->value(), 2.0);
    EXPECT_EQ(defaults().object(HotkeyManager::longPressDelayKey), DefaultsValue(2.0));
    EXPECT_DOUBLE_EQ(hotkeys->longPressDelay, 2.0);
    delay->setValue(0.05);
    for (int i = 0; i < 3; ++i) delay->downButton()->onClick();
    EXPECT_DOUBLE_EQ(delay->value(), 0.0);

    // The click from the starting state stores false.
    QTest::mouseClick(pane.duckingToggle(), Qt::LeftButton);
    EXPECT_EQ(defaults().object(AudioDucker::enabledKey), DefaultsValue(false));
    // "35" becomes 0.35 in the ducker, and the level is stored as a double.
    pane.duckingBadge()->setText("35");
    QTest::keyClick(pane.duckingBadge(), Qt::Key_Return);
    ASSERT_TRUE(std::holds_alternative<double>(*defaults().object(AudioDucker::levelKey)));
    EXPECT_NEAR(ducker->duckLevel(), 0.35, 1e-6);
}

TEST_F(Recording, WithoutServicesTheControlsShowFallbacksAndStoreNothing) {
    RecordingSettingsViewController pane;
    pane.view()->show();
    settle();
    const std::vector<ModifierKey> all = ModifierKey::all();
    // Without a hotkey manager the popup shows key code 62, and the ducking badge shows 20%.
    EXPECT_EQ(all[static_cast<std::size_t>(pane.hotkeyPopup()->selectedIndex())].keyCode, 62);  // Right Control
    EXPECT_TRUE(pane.popup()->items().isEmpty());
    EXPECT_FALSE(pane.duckingToggle()->isOn());
    EXPECT_EQ(pane.duckingBadge()->text(), "20%");
    // These changes have no manager to go to, so nothing is stored for them.
    pane.hotkeySelected(2);
    QTest::mouseClick(pane.duckingToggle(), Qt::LeftButton);
    EXPECT_FALSE(defaults().object(HotkeyManager::recordingHotkeyKeyCodeKey));
    EXPECT_FALSE(defaults().object(AudioDucker::enabledKey));
    // The cue sounds always store.
    QTest::mouseClick(pane.soundsToggle(), Qt::LeftButton);
    EXPECT_TRUE(defaults().object(RecordingCoordinator::soundsEnabledKey));
}
