// The sound server's capture devices and the watch on them.
#include "AudioTestSupport.h"
#include "PulseTestServer.h"
#include "platform/audio/SystemDeviceCatalog.h"
#include "platform/core/Dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace platform::audio;
using namespace std::chrono_literals;

namespace {
// Reads the catalog's input list afresh on each call, so it reflects the server at that moment,
// and matches on the id alone.
bool hasDevice(SystemDeviceCatalog& catalog, const std::string& id) {
    auto list = catalog.inputDevices();
    return std::any_of(list.begin(), list.end(), [&](const AudioDeviceInfo& d) { return d.id == id; });
}
}  // namespace

// The test thread is adopted as the main dispatch thread before the catalog and its watch exist;
// the change count is only read after runUntil or runFor has run that dispatch, so a change shows
// only through them.
TEST(SystemDeviceCatalog, ListsInputsAndReportsAddedAndRemovedDevices) {
    ZEDUV_REQUIRE_PULSE();
    auto& pulse = testsupport::PulseTestServer::instance();
    testsupport::ensureQtApp();
    platform::core::Dispatch::main().adoptCurrentThread();
    SystemDeviceCatalog catalog;
    int changes = 0;
    auto watch = catalog.watchDevices([&] { ++changes; });
    ASSERT_NE(watch, nullptr);

    // pactl prints the index of the loaded module; it is kept so that the same module can be
    // unloaded later.
    auto module = pulse.pactl("load-module module-null-source source_name=zmic description=ZeduvMic");
    ASSERT_TRUE(module);
    ASSERT_TRUE(platform::core::Dispatch::main().runUntil([&] { return changes > 0; }, 5000ms));
    ASSERT_TRUE(hasDevice(catalog, "zmic"));
    auto list = catalog.inputDevices();
    // Searched in the same list that the monitor check below uses, so both see one reading of the
    // server.
    auto mic = std::find_if(list.begin(), list.end(), [](const AudioDeviceInfo& d) { return d.id == "zmic"; });
    EXPECT_EQ(mic->name, "ZeduvMic");
    // Monitors of outputs are not capture devices.
    EXPECT_FALSE(std::any_of(list.begin(), list.end(), [](const AudioDeviceInfo& d) { return d.id.ends_with(".monitor"); }));

    // A change of the default alone is not a change of the device set.
    ASSERT_TRUE(pulse.pactl("set-default-source zmic"));
    // The count staying at 1 after 800 ms of dispatch shows that changing the default was not
    // reported.
    platform::core::Dispatch::main().runFor(800ms);
    EXPECT_EQ(changes, 1);
    auto def = catalog.defaultInputDevice();
    ASSERT_TRUE(def.has_value());
    EXPECT_EQ(def->id, "zmic");

    // Unloading the module removes "zmic", which must raise the count to 2 within 5 s.
    ASSERT_TRUE(pulse.pactl("unload-module " + *module));
    ASSERT_TRUE(platform::core::Dispatch::main().runUntil([&] { return changes > 1; }, 5000ms));
    EXPECT_FALSE(hasDevice(catalog, "zmic"));

    // An ended watch reports nothing.
    watch.reset();
    // The watch was reset before this load, so the count must stay at 2.
    ASSERT_TRUE(pulse.pactl("load-module module-null-source source_name=zmic2"));
    platform::core::Dispatch::main().runFor(800ms);
    EXPECT_EQ(changes, 2);
}

// With no server the catalog gives no watch at all: it returns nullptr rather than an idle one.
TEST(SystemDeviceCatalog, NoServerMeansNoWatch) {
    testsupport::NoSoundServer noServer;
    SystemDeviceCatalog catalog;
    EXPECT_EQ(catalog.watchDevices([] {}), nullptr);
}
