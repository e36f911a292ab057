#pragma once
// Orb tests: an offscreen application, screens of our own (a 1440 × 900 main screen whose
// visible frame leaves 25 pt at the top, and a second screen to its right), settings in
// memory and time driven by the test.
#include "Zeduv/Overlay/OverlayScreens.h"
#include "platform/core/Defaults.h"
#include "support/AnimationDriver.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace orbtest {

inline const zeduv::OverlayScreen mainScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
inline const zeduv::OverlayScreen rightScreen{{1440, 0, 1280, 800}, {1440, 0, 1280, 800}};

class OrbTest : public ::testing::Test {
protected:
    OrbTest() {
        testsupport::offscreenApp();
        ::setenv("ZEDUV_REDUCE_MOTION", "0", 1);
        zeduv::OverlayScreens::install(&screens);
    }
    ~OrbTest() override {
        zeduv::OverlayScreens::install(nullptr);
        ::setenv("ZEDUV_REDUCE_MOTION", "0", 1);
    }

    zeduv::FixedOverlayScreens screens{{mainScreen, rightScreen}};
    std::unique_ptr<platform::core::Defaults> defaults = platform::core::Defaults::inMemory();
    testsupport::AnimationDriver driver;
};

}  // namespace orbtest
