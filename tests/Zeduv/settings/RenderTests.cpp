// Pictures of the settings window and its panes, dark and light, for a person to look at
// (build/renders/settings/).
#include "kit/TranscriptionHistory.h"

#include "SettingsTestSupport.h"
#include "Zeduv/Audio/AudioDeviceManager.h"
#include "Zeduv/Audio/AudioDucker.h"
#include "Zeduv/Dictation/HotkeyManager.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/History/HistorySettingsViewController.h"
#include "Zeduv/Interface/ChromaSidebarSurfaceView.h"
#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Settings/GeneralSettingsViewController.h"
#include "Zeduv/Settings/HelpSettingsViewController.h"
#include "Zeduv/Settings/RecordingSettingsViewController.h"
#include "Zeduv/Settings/SettingsWindow.h"
#include "Zeduv/Settings/SettingsWindowController.h"
#include "Zeduv/Interface/SidebarGlyphView.h"
#include "Zeduv/Settings/TranscriptionSettingsViewController.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "support/RenderPng.h"

#include <QHBoxLayout>

using namespace zeduv;
using settingstest::SettingsTest;

namespace {

class Renders : public SettingsTest {
protected:
    // Whether any pixel differs from the top-left one.
    static bool hasInk(const QImage& image) {
        // The top-left pixel serves as the background; every third pixel in each direction is
        // compared with it, so an image of one flat colour means nothing was drawn.
        const QRgb first = image.pixel(0, 0);
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                if (image.pixel(x, y) != first) return true;
        return false;
    }
    void renderPane(ChromaPaneViewController& pane, const std::string& name, int height = 760) {
        QWidget* view = pane.view();
        // 780 minus 204 gives a width of 576.
        view->resize(780 - 204, height);
        view->show();
        settle();
        // Each render gives a dark and a light image, and both must contain drawing.
        const auto png = testsupport::renderPng(*view, "settings", name);
        EXPECT_TRUE(hasInk(png.dark)) << name;
        EXPECT_TRUE(hasInk(png.light)) << name;
        view->hide();
    }
};

}  // namespace

TEST_F(Renders, Window) {
    SettingsWindowController controller;
    controller.showSettings(SettingsSection::general);
    settle();
    const auto png = testsupport::renderPng(*controller.window(), "settings", "window");
    // Dividing by the device pixel ratio checks the size in logical units at any screen scale.
    EXPECT_EQ(png.dark.size() / png.dark.devicePixelRatio(), QSize(780, 560));
}

TEST_F(Renders, SidebarGlyphs) {
    ChromaSidebarSurfaceView strip;
    // The layout and the glyph views belong to strip and go away with it.
    auto* layout = new QHBoxLayout(&strip);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    for (SettingsSection s : allSettingsSections) {
        auto* glyph = new SidebarGlyphView(SettingsWindowController::glyph(s), SettingsWindowController::tint(s).dark());
        layout->addWidget(glyph);
    }
    strip.resize(9 * 24 + 8, 32);
    strip.show();
    settle();
    // Four times as large, so the strokes can be judged.
    const auto png = testsupport::renderPng(strip, "settings", "sidebar-glyphs");
    // A copy four times as large is saved beside the normal render.
    png.dark.scaled(png.dark.size() * 4).save(testsupport::renderFolder("settings") + "/sidebar-glyphs-4x.png");
    EXPECT_TRUE(hasInk(png.dark));
}

TEST_F(Renders, General) {
    GeneralSettingsViewController pane;
    renderPane(pane, "general");
}

TEST_F(Renders, Help) {
    HelpSettingsViewController pane;
    renderPane(pane, "help", 560);
}

TEST_F(Renders, Recording) {
    auto catalog = std::make_shared<settingstest::FakeCatalog>();
    catalog->devices = {{"usb", "USB Microphone"}, {"builtin", "Built-in Audio Analog Stereo"}};
    catalog->defaultDevice = catalog->devices[1];
    RecordingSettingsViewController pane;
    pane.audioDeviceManager = std::make_shared<AudioDeviceManager>(catalog, &defaults());
    pane.audioDeviceManager->refreshDevices();
    pane.audioDucker = std::make_shared<AudioDucker>(std::make_shared<settingstest::FakeVolume>(), &defaults());
    pane.hotkeyManager = std::make_shared<HotkeyManager>(&defaults());
    renderPane(pane, "recording", 720);
}

TEST_F(Renders, Transcription) {
    TranscriptionSettingsViewController pane;
    renderPane(pane, "transcription", 420);
}

TEST_F(Renders, TranscriptionWithAStyleInCharge) {
    auto styles = std::make_shared<AIStylesService>(homePath() / "styles", &defaults());
    // Making the style at index 1 active puts a style in charge, which styleInCharge confirms
    // below.
    ASSERT_TRUE(styles->setActiveStyle(styles->allStyles().at(1).id));
    // styleCardMaker is a shared static, replaced here by a plain 72-high surface whose state
    // callback does nothing; it is cleared after the pane's scope so later tests get the default
    // maker.
    TranscriptionSettingsViewController::styleCardMaker() = [](AIStylesService&, const auto&) {
        auto* card = new ChromaSurfaceView();
        card->setFixedHeight(72);
        return TranscriptionSettingsViewController::StyleCard{card, [](kit::StyleRowState, bool) {}};
    };
    {
        TranscriptionSettingsViewController pane;
        pane.aiStylesService = styles;
        // Two callbacks report the cloud as available and a key text as present.
        pane.setCloudAvailability(std::make_shared<CloudAvailability>([] { return true; }, [] { return std::optional<std::string>("gsk_…1234"); }, defaults()));
        renderPane(pane, "transcription-style", 480);
        EXPECT_TRUE(pane.styleInCharge());
    }
    TranscriptionSettingsViewController::styleCardMaker() = nullptr;
}

TEST_F(Renders, History) {
    auto history = std::make_shared<kit::TranscriptionHistory>(homePath() / "history", defaults());
    history->add("One");
    history->add("Two");
    history->softDelete(history->entries().front().id);
    HistorySettingsViewController pane;
    pane.transcriptionHistory = history;
    // renderPane does not call viewWillAppear, so it is called here to load the history and trash
    // into the pane.
    pane.view();
    pane.viewWillAppear();
    renderPane(pane, "history", 760);
}
