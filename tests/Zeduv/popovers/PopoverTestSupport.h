#pragma once
// What the orb popovers' tests share: the offscreen application with the kit's fonts, the
// English texts of the bundle, an animation driver stepping time, and an anchor of the orb's
// size on the primary screen, in screen points.
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Interface/ScreenPoints.h"
#include "Zeduv/Interface/VLFont.h"
#include "platform/core/Defaults.h"
#include "support/AnimationDriver.h"
#include "support/EnglishTexts.h"
#include "support/QtApp.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class PopoverTest : public ::testing::Test {
protected:
    // `anchorRise`: how far above the screen's centre the anchor sits.
    explicit PopoverTest(double anchorRise = 200) : anchorRise_(anchorRise) {}

    void SetUp() override {
        testsupport::offscreenApp();
        zeduv::VLFont::registerFonts();
        driver = std::make_unique<testsupport::AnimationDriver>();
        screen = QGuiApplication::primaryScreen();
        const QRectF visible = zeduv::ScreenPoints::fromQt(QRectF(screen->availableGeometry()), screen->geometry());
        anchor = QRectF(visible.center().x() - 19, visible.center().y() - anchorRise_, 38, 38);
    }

    std::unique_ptr<platform::core::Defaults> localeDefaults = platform::core::Defaults::inMemory();
    testsupport::EnglishTexts texts{*localeDefaults};
    std::unique_ptr<testsupport::AnimationDriver> driver;
    QScreen* screen = nullptr;
    QRectF anchor;
    std::vector<std::string> calls;

private:
    double anchorRise_;
};
