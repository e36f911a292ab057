#pragma once
// Capsule tests: an offscreen application, screens of our own (a 1440 × 900 main screen whose
// visible frame leaves 25 pt at the top), English texts from the source tree, settings and
// languages in memory, and time driven by the test.
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/QtMainQueue.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Overlay/OverlayScreens.h"
#include "kit/TranscriptionLanguageStore.h"
#include "platform/core/Defaults.h"
#include "support/AnimationDriver.h"
#include "support/QtApp.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace capsuletest {

inline const zeduv::OverlayScreen mainScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}};

class CapsuleTest : public ::testing::Test {
protected:
    CapsuleTest() {
        testsupport::offscreenApp();
        static const bool queue = [] {
            zeduv::QtMainQueue::install();  // notifications arrive on the main queue
            return true;
        }();
        (void)queue;
        zeduv::VLFont::registerFonts();
        ::setenv("ZEDUV_REDUCE_MOTION", "0", 1);
        zeduv::OverlayScreens::install(&screens);
        auto& l = zeduv::Localization::shared();
        l.setDefaults(localeDefaults.get());
        l.setBundle(zeduv::ResourceBundle(std::string(ZEDUV_SOURCE_DIR) + "/resources/Davov_Oziro.bundle"));
        l.setPreferredLanguages(std::vector<std::string>{"en"});
        l.clearCache();
    }
    ~CapsuleTest() override {
        zeduv::OverlayScreens::install(nullptr);
        ::setenv("ZEDUV_REDUCE_MOTION", "0", 1);
        auto& l = zeduv::Localization::shared();
        l.setDefaults(nullptr);
        l.setBundle(std::nullopt);
        l.setPreferredLanguages(std::nullopt);
        l.clearCache();
    }

    zeduv::FixedOverlayScreens screens{{mainScreen}};
    std::unique_ptr<platform::core::Defaults> localeDefaults = platform::core::Defaults::inMemory();
    std::unique_ptr<platform::core::Defaults> defaults = platform::core::Defaults::inMemory();
    // A system language the recogniser knows: "nothing stored" reads as German.
    kit::TranscriptionLanguageStore languages{*defaults, platform::core::NotificationCenter::shared(),
                                              [] { return std::optional<std::string>("de"); }};
    testsupport::AnimationDriver driver;
};

// ---- Pointer and keys, as the window system sends them ----

inline void enter(QWidget* w) {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(w, &e);
}

inline void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

inline void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

inline void press(QWidget* w, QPointF at = {15, 15}, Qt::MouseButton b = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonPress, at, b);
}
inline void release(QWidget* w, QPointF at = {15, 15}, Qt::MouseButton b = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonRelease, at, b);
}
inline void moveTo(QWidget* w, QPointF at) {
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

}  // namespace capsuletest
