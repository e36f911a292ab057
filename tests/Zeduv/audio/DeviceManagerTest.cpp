// Input devices: the list, the stored choice, the change listener.
#include "TestSupport.h"
#include "Zeduv/Audio/AudioDeviceManager.h"
#include "Zeduv/Foundation/L.h"
#include "platform/audio/AudioTestSupport.h"
#include "platform/audio/PulseTestServer.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"

#include <gtest/gtest.h>

using namespace zeduv;
using platform::audio::AudioDeviceInfo;
using platform::audio::DeviceCatalog;
namespace Dispatch = platform::core::Dispatch;
using namespace std::chrono_literals;

namespace {

// A scripted device catalog: the test sets the device list and the default input. `watchDevices`
// keeps the change callback so a test can fire it by hand. `liveWatches` rises when a watch handle
// is made and falls when it is destroyed, which shows whether the manager has let go of its watch.
class FakeCatalog : public DeviceCatalog {
public:
    struct FakeWatch : Watch {
        explicit FakeWatch(FakeCatalog* c) : catalog(c) { ++catalog->liveWatches; }
        ~FakeWatch() override { --catalog->liveWatches; }
        FakeCatalog* catalog;
    };
    std::vector<AudioDeviceInfo> inputDevices() override { return devices; }
    std::optional<AudioDeviceInfo> defaultInputDevice() override { return defaultDevice; }
    std::unique_ptr<Watch> watchDevices(std::function<void()> onChange) override {
        // With `canWatch` false no handle is returned, and the manager is expected to report that
        // it has no listener.
        if (!canWatch) return nullptr;
        this->onChange = std::move(onChange);
        return std::make_unique<FakeWatch>(this);
    }
    std::vector<AudioDeviceInfo> devices;
    std::optional<AudioDeviceInfo> defaultDevice;
    bool canWatch = true;
    std::function<void()> onChange;
    int liveWatches = 0;
};

class Devices : public ::testing::Test {
protected:
    // Adopts the test thread as the main dispatch thread and points the shared localization at the
    // app bundle in English with in-memory defaults. `TearDown` undoes all of it so the singleton
    // does not carry into other tests.
    void SetUp() override {
        Dispatch::main().adoptCurrentThread();
        Localization::shared().setBundle(ResourceBundle(std::filesystem::path(ZEDUV_SOURCE_DIR) / "resources/Davov_Oziro.bundle"));
        Localization::shared().setPreferredLanguages(std::vector<std::string>{"en"});
        Localization::shared().setDefaults(defaults.get());
        // The list has one usable entry, one with an empty identifier, one with an empty name and
        // a second entry that repeats "usb-mic".
        catalog->devices = {{"usb-mic", "USB Microphone"}, {"", "No Identifier"}, {"nameless", ""}, {"usb-mic", "Twin"}};
    }
    void TearDown() override {
        Localization::shared().setBundle(std::nullopt);
        Localization::shared().setPreferredLanguages(std::nullopt);
        Localization::shared().setDefaults(nullptr);
        Localization::shared().clearCache();
    }
    std::unique_ptr<platform::core::Defaults> defaults = platform::core::Defaults::inMemory();
    std::shared_ptr<FakeCatalog> catalog = std::make_shared<FakeCatalog>();
};

}  // namespace

TEST_F(Devices, ListsDevicesWithAnIdentifierAndNamesTheNameless) {
    AudioDeviceManager manager(catalog, defaults.get());
    // The list stays empty until `refreshDevices` is called.
    EXPECT_TRUE(manager.inputDevices().empty());
    manager.refreshDevices();
    // The entry with an empty identifier is dropped. The nameless one is shown as "Unknown" from
    // the English localization. The repeated identifier is kept. The identifier fills the first
    // two fields.
    std::vector<InputDevice> expected = {{"usb-mic", "usb-mic", "USB Microphone"},
                                         {"nameless", "nameless", "Unknown"},
                                         {"usb-mic", "usb-mic", "Twin"}};
    EXPECT_EQ(manager.inputDevices(), expected);
}

TEST_F(Devices, StoredChoiceResolvesAndIsForgottenWhenItsDeviceGoes) {
    AudioDeviceManager manager(catalog, defaults.get());
    manager.refreshDevices();
    EXPECT_FALSE(manager.selectedDeviceID());  // nothing stored

    // `selectedInputDeviceUID` is read from defaults when asked, so a value stored after the
    // refresh still resolves while its device is listed.
    defaults->setString("selectedInputDeviceUID", "usb-mic");
    EXPECT_EQ(manager.selectedDeviceID(), "usb-mic");

    catalog->devices = {{"nameless", "Other"}};  // unplugged
    // A refresh that no longer lists the stored device removes the key from defaults, so the
    // choice stays gone when the device returns.
    manager.refreshDevices();
    EXPECT_FALSE(manager.selectedDeviceID());
    EXPECT_FALSE(defaults->string("selectedInputDeviceUID"));
    // Back again: the choice stays forgotten.
    catalog->devices = {{"usb-mic", "USB Microphone"}};
    manager.refreshDevices();
    EXPECT_FALSE(manager.selectedDeviceID());
}

TEST_F(Devices, ListenerRefreshesThenReports) {
    auto manager = std::make_unique<AudioDeviceManager>(catalog, defaults.get());
    manager->refreshDevices();
    defaults->setString("selectedInputDeviceUID", "usb-mic");
    std::vector<std::size_t> seen;
    // The callback reads the list, so it sees the new size only if the manager refreshed before
    // reporting.
    manager->onDevicesChanged = [&] { seen.push_back(manager->inputDevices().size()); };
    manager->installDeviceListener();
    EXPECT_TRUE(manager->hasDeviceListener());

    catalog->devices = {{"headset", "Headset"}};
    // Firing the stored catalog callback stands in for a hardware change. The refresh also drops
    // the stored "usb-mic" choice.
    catalog->onChange();
    EXPECT_EQ(seen, std::vector<std::size_t>{1});
    EXPECT_FALSE(defaults->string("selectedInputDeviceUID"));

    // Destroying the manager must destroy its watch handle, which brings `liveWatches` back to 0.
    manager.reset();
    EXPECT_EQ(catalog->liveWatches, 0);

    catalog->canWatch = false;
    // A catalog that cannot watch leaves the listener uninstalled without failing.
    AudioDeviceManager unwatched(catalog, defaults.get());
    unwatched.installDeviceListener();
    EXPECT_FALSE(unwatched.hasDeviceListener());
}

TEST_F(Devices, DefaultInputNameAndProperties) {
    AudioDeviceManager manager(catalog, defaults.get());
    // No default device gives no name. A default with an empty name also gives none rather than an
    // empty string.
    EXPECT_FALSE(manager.defaultInputDeviceName());
    catalog->defaultDevice = AudioDeviceInfo{"builtin", "Built-in Microphone"};
    EXPECT_EQ(manager.defaultInputDeviceName(), "Built-in Microphone");
    catalog->defaultDevice = AudioDeviceInfo{"nameless", ""};
    EXPECT_FALSE(manager.defaultInputDeviceName());

    // Property lookups are made without a refresh. An empty name or an unknown identifier gives no
    // value.
    EXPECT_EQ(manager.getDeviceStringProperty("usb-mic", DeviceProperty::objectName), "USB Microphone");
    EXPECT_EQ(manager.getDeviceStringProperty("usb-mic", DeviceProperty::deviceUID), "usb-mic");
    EXPECT_FALSE(manager.getDeviceStringProperty("nameless", DeviceProperty::objectName));
    EXPECT_FALSE(manager.getDeviceStringProperty("gone", DeviceProperty::objectName));
}

// On a sound server: a microphone plugged in shows up and reports; unplugged, the choice goes.
TEST_F(Devices, FollowsTheSoundServer) {
    ZEDUV_REQUIRE_PULSE();
    auto& pulse = testsupport::PulseTestServer::instance();
    testsupport::ensureQtApp();
    // With no catalog, the manager is expected to read devices from the running sound server.
    AudioDeviceManager manager(nullptr, defaults.get());
    manager.refreshDevices();
    int changes = 0;
    manager.onDevicesChanged = [&] { ++changes; };
    manager.installDeviceListener();
    ASSERT_TRUE(manager.hasDeviceListener());

    // Loads a null source named "zusb" described as "ZeduvUSB". The returned module id is used to
    // unload it later.
    auto module = pulse.pactl("load-module module-null-source source_name=zusb description=ZeduvUSB");
    ASSERT_TRUE(module);
    // Pumps the main dispatch queue until the listener has fired once, giving up after 5 s.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return changes > 0; }, 5000ms));
    auto& list = manager.inputDevices();
    auto it = std::find_if(list.begin(), list.end(), [](const InputDevice& d) { return d.uid == "zusb"; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->name, "ZeduvUSB");
    defaults->setString("selectedInputDeviceUID", "zusb");
    EXPECT_EQ(manager.selectedDeviceID(), "zusb");

    ASSERT_TRUE(pulse.pactl("unload-module " + *module));
    // The second report comes from the unload, and it must clear the stored choice as well.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return changes > 1; }, 5000ms));
    EXPECT_FALSE(manager.selectedDeviceID());
    EXPECT_FALSE(defaults->string("selectedInputDeviceUID"));
}
