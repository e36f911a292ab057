/*
 * Shared fixture for the settings tests, with two fakes and a child-widget finder. SetUp must run
 * before any pane is built. Its alert runner records each PaneAlert in alerts and returns
 * alertAnswer, so a test sets the answer before the action that asks and reads alerts afterwards.
 * defaults() always returns the store that SetUp installed. settle runs queued Qt events and
 * main-queue dispatch work. TearDown removes the driver and the runner and restores the language
 * settings.
 */
#pragma once
// What every settings test starts from: an offscreen application, the fonts, an in-memory
// settings store, HOME and the XDG folders in a fresh temporary folder, manual kit timers
// and animations, and pane alerts answered by the test.
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/PaneAlert.h"
#include "platform/audio/DeviceCatalog.h"
#include "platform/audio/OutputVolume.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "support/AnimationDriver.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace settingstest {

// Input devices the test chooses.
class FakeCatalog : public platform::audio::DeviceCatalog {
public:
    std::vector<platform::audio::AudioDeviceInfo> inputDevices() override { return devices; }
    std::optional<platform::audio::AudioDeviceInfo> defaultInputDevice() override { return defaultDevice; }
    // No watch is returned, so device changes are never reported; tests call refreshDevices
    // themselves.
    std::unique_ptr<Watch> watchDevices(std::function<void()>) override { return nullptr; }
    std::vector<platform::audio::AudioDeviceInfo> devices;
    std::optional<platform::audio::AudioDeviceInfo> defaultDevice;
};

// An output whose volume only the test sees.
class FakeVolume : public platform::audio::OutputVolume {
public:
    std::optional<float> read() override { return volume; }
    // Every write succeeds and is kept for later reads.
    bool write(float v) override {
        volume = v;
        return true;
    }
    float volume = 0.8f;
};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::offscreenApp();
        zeduv::VLFont::registerFonts();
        // An ASSERT in SetUp stops the test if the temporary folder could not be made.
        ASSERT_TRUE(home.isValid());
        const std::string root = home.path().toStdString();
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        // A new in-memory store each time, so no value carries over from one test to the next.
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        zeduv::Localization::shared().setBundle(zeduv::ResourceBundle(ZEDUV_BUNDLE_DIR));
        zeduv::Localization::shared().setPreferredLanguages(std::vector<std::string>{"en"});
        zeduv::Localization::shared().clearCache();
        // The runner captures this; TearDown removes it before the fixture is destroyed.
        zeduv::setPaneAlertRunner([this](const zeduv::PaneAlert& alert) {
            alerts.push_back(alert);
            return alertAnswer;
        });
        driver = std::make_unique<testsupport::AnimationDriver>();
    }
    void TearDown() override {
        driver.reset();
        zeduv::setPaneAlertRunner(nullptr);
        zeduv::Localization::shared().setBundle(zeduv::ResourceBundle(ZEDUV_BUNDLE_DIR));
        // nullopt leaves the language choice unpinned again.
        zeduv::Localization::shared().setPreferredLanguages(std::nullopt);
        zeduv::Localization::shared().clearCache();
    }
    static platform::core::Defaults& defaults() { return platform::core::Defaults::standard(); }
    // Events can post dispatch work and that work can post events, so a second event pass runs
    // what the drain queued.
    static void settle() {
        QApplication::processEvents();
        platform::core::Dispatch::main().drain();
        QApplication::processEvents();
    }
    std::filesystem::path homePath() const { return home.path().toStdString(); }

    QTemporaryDir home;
    std::unique_ptr<testsupport::AnimationDriver> driver;
    std::vector<zeduv::PaneAlert> alerts;
    // Index of the button an alert is answered with, 0 being the first.
    int alertAnswer = 0;
};

// Kit views have no meta-object of their own: findChildren would match every widget.
template <typename T>
std::vector<T*> kids(QWidget* w) {
    std::vector<T*> out;
    // dynamic_cast on each child does the type filtering that findChildren<T*> cannot do here.
    for (QWidget* c : w->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
}

}  // namespace settingstest
