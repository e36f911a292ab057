// The settings window at a larger scale than the one its frame was stored at: a screen of
// 1600 x 1000 pixels, a frame stored at scale 1 near the bottom right, the process at 1.5 and
// at 2 (each in a process of its own, as CTest runs every test: the scale is read once, when
// the application starts).
#include "SettingsTestSupport.h"

#include "Zeduv/Settings/SettingsWindow.h"
#include "Zeduv/Settings/SettingsWindowController.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <cmath>

using namespace zeduv;

namespace {

class FrameAtScale : public settingstest::SettingsTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            // One screen of the offscreen platform, sized as a common laptop panel.
            ASSERT_TRUE(config.isValid());
            const QString file = config.filePath("screens.json");
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            // No borders: the window is placed before a window manager would add its own.
            out.write(R"({"windowFrameMargins": false, "screens": [{"name": "panel", "x": 0, "y": 0, "width": 1600, "height": 1000,
                         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            out.close();
            ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).toUtf8().constData(), 1);
            ::setenv("QT_SCALE_FACTOR", GetParam(), 1);
        }
        settingstest::SettingsTest::SetUp();
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        if (std::abs(screen->devicePixelRatio() - std::atof(GetParam())) > 0.01)
            GTEST_SKIP() << "the scale is set when the application starts: run this test in a process of its own";
    }
    QTemporaryDir config;
};

}  // namespace

TEST_P(FrameAtScale, AFrameStoredAtScaleOneOpensWhollyOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Stored at scale 1 on this screen: 780 x 560 at (700, 420) reached to (1480, 980).
    defaults().setString(SettingsWindowController::frameKey, "700 420 780 560");
    SettingsWindowController controller;
    controller.showSettings();
    settle();
    SettingsWindow* window = controller.window();
    EXPECT_TRUE(area.contains(window->frameGeometry())) << "screen " << area.width() << "x" << area.height() << ", window at "
                                                         << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
                                                         << window->frameGeometry().width() << "x"
                                                         << window->frameGeometry().height();
    // Moved, and made shorter only where the screen cannot hold its height.
    EXPECT_EQ(window->width(), SettingsWindow::fixedWidth);
    const int roomForClient = area.height() - (window->frameGeometry().height() - window->height());
    EXPECT_EQ(window->height(), std::min(SettingsWindow::minimumHeight, roomForClient));
}

INSTANTIATE_TEST_SUITE_P(Scales, FrameAtScale, ::testing::Values("1.5", "2"), [](const auto& info) {
    return std::string(info.param) == "2" ? std::string("Two") : std::string("OneAndAHalf");
});
