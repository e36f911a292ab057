// The paste alert's face (the application icon as a PNG, its buttons) and the desktop's
// accessibility panel behind "Open Settings", started without a shell.
#include "Zeduv/Foundation/AccessibilitySettings.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/Onboarding/PasteAccessibilityAlert.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>

#include <cstdlib>

using namespace zeduv;

namespace {

// Creates the single QApplication on the first call; argc and argv are static because QApplication
// keeps references to them for its whole life, and the offscreen platform is set before
// construction so no display is needed.
QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "test_zeduv_foundation";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Sorting makes the comparison independent of the order in which the box lays out its buttons.
std::vector<std::string> buttonTexts(QMessageBox& box) {
    std::vector<std::string> texts;
    for (auto* b : box.buttons()) texts.push_back(b->text().toStdString());
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(AccessibilitySettings, TheDesktopsOwnPanelWhereOneIsKnownAndInstalled) {
    using AccessibilitySettings::Command;
    // The predicates answer whether a panel's program is installed: all finds every program, none
    // finds none.
    auto all = [](const std::string&) { return true; };
    auto none = [](const std::string&) { return false; };
    const Command gnome{"gnome-control-center", {"universal-access"}};
    const Command kde{"systemsettings", {"kcm_access"}};
    EXPECT_EQ(AccessibilitySettings::command("GNOME", all), gnome);
    // A colon-separated desktop list still matches the GNOME entry.
    EXPECT_EQ(AccessibilitySettings::command("ubuntu:GNOME", all), gnome);
    EXPECT_EQ(AccessibilitySettings::command("KDE", all), kde);
    EXPECT_EQ(AccessibilitySettings::command("GNOME", none), std::nullopt) << "not installed: no button";
    EXPECT_EQ(AccessibilitySettings::command("XFCE", all), std::nullopt);
    EXPECT_EQ(AccessibilitySettings::command("", all), std::nullopt);

    std::vector<Command> started;
    // Replaces the real starter with a recorder so open starts no process; it is reset to nullptr
    // at the end because the hook is shared across the whole process.
    AccessibilitySettings::launcher = [&](const Command& c) {
        started.push_back(c);
        return true;
    };
    EXPECT_TRUE(AccessibilitySettings::open(kde));
    EXPECT_EQ(started, std::vector<Command>{kde});
    AccessibilitySettings::launcher = nullptr;
}

// The icon is the bundle's PNG (the ICNS file cannot be decoded here); "Open Settings" is
// there only while something opens the panel.
TEST(PasteAccessibilityAlert, PngIconAndTheSettingsButtonOnlyWhenItOpensSomething) {
    qtApp();
    // Points both resource lookup and L at the built bundle; clearing the cache drops any tables
    // read from an earlier bundle.
    ResourceBundle::overrideForProcess(ZEDUV_BUNDLE_DIR);
    Localization::shared().setBundle(ResourceBundle(std::filesystem::path(ZEDUV_BUNDLE_DIR)));
    Localization::shared().clearCache();

    // With no handler, Open Settings has nothing to do, so only OK is expected.
    PasteAccessibilityAlert::onOpenSettings = nullptr;
    auto plain = PasteAccessibilityAlert::makeMessageBox();
    EXPECT_EQ(buttonTexts(*plain), std::vector<std::string>{L("common.ok")});
    ASSERT_FALSE(plain->iconPixmap().isNull());
    EXPECT_EQ(plain->iconPixmap().width(), 64);

    int opened = 0;
    PasteAccessibilityAlert::onOpenSettings = [&] { ++opened; };
    auto box = PasteAccessibilityAlert::makeMessageBox();
    EXPECT_EQ(buttonTexts(*box), (std::vector<std::string>{L("common.ok"), L("paste.accessibility.alert.openSettings")}));
    // Lays the box out before grab so the captured image has its real size.
    box->adjustSize();
    const QPixmap shot = box->grab();
    // Setting ZEDUV_RENDER_DIR saves the image for inspection; without it nothing is written.
    if (const char* dir = std::getenv("ZEDUV_RENDER_DIR")) shot.save(QString(dir) + "/paste-alert.png");
    EXPECT_FALSE(shot.isNull());
    PasteAccessibilityAlert::onOpenSettings = nullptr;
}

}  // namespace
