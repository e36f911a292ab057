// The Language pane on a real X display (Xvfb with openbox): a chip dragged with xdotool
// reorders the stored favourites. Runs in a process of its own (as CTest runs every test)
// and is skipped when the desktop cannot start.
#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Languages/LanguageCycleChip.h"
#include "Zeduv/Languages/LanguageCycleStripView.h"
#include "Zeduv/Languages/LanguageSettingsViewController.h"
#include "kit/TranscriptionLanguageStore.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "support/QtApp.h"

#include <QWindow>

#include <gtest/gtest.h>

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopTest.h"

using namespace zeduv;
using namespace std::chrono_literals;

namespace {

class PaneDesktop : public testsupport::DesktopTest {
protected:
    // Returns false when the X display or window manager cannot start; fonts are registered only
    // on a running desktop.
    bool start() {
        if (!startDesktop()) return false;
        VLFont::registerFonts();
        return true;
    }
    void TearDown() override {
        // The pane and its window go away before the desktop is torn down.
        pane.reset();
        DesktopTest::TearDown();
    }
    static std::string n(int v) { return std::to_string(v); }

    std::unique_ptr<platform::core::Defaults> defaults = platform::core::Defaults::inMemory();
    platform::core::NotificationCenter center;
    std::unique_ptr<LanguageSettingsViewController> pane;
};

}  // namespace

TEST_F(PaneDesktop, DraggingAChipWithTheMouseReordersTheStoredFavourites) {
    if (!start()) GTEST_SKIP() << skipReason;
    // The stored favourites and selection are written before the store is made, so it starts from
    // them.
    defaults->set(kit::TranscriptionLanguageStore::favoritesKey, std::vector<std::string>{"en", "de", "fr"});
    defaults->setString(kit::TranscriptionLanguageStore::languageKey, "en");
    kit::TranscriptionLanguageStore store(*defaults, center, [] { return std::optional<std::string>("en"); });
    pane = std::make_unique<LanguageSettingsViewController>(store, center);
    QWidget* window = pane->view();
    window->setGeometry(100, 100, 560, 600);
    window->show();
    ASSERT_TRUE(pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    // A condition that never holds simply pumps events for the full 300 ms.
    pumpUntil([] { return false; }, 300ms);  // the window manager places the window

    LanguageCycleStripView* strip = pane->strip();
    ASSERT_EQ(strip->chips().size(), 3u);
    const QPoint from = strip->chip("fr")->mapToGlobal(strip->chip("fr")->rect().center());
    // The target is 6 px inside the left edge of the first chip, en, at the chips' vertical
    // middle.
    const QPoint firstLeft = strip->chip("en")->mapToGlobal(QPoint(6, 13));
    // The drag presses on fr, moves left in several steps with pauses, and releases over en's left
    // edge, rather than jumping in one move.
    ASSERT_TRUE(xdotool({"mousemove", n(from.x()), n(from.y()), "mousedown", "1", "sleep", "0.1",  //
                         "mousemove", n(from.x() - 20), n(from.y()), "sleep", "0.1",                //
                         "mousemove", n((from.x() + firstLeft.x()) / 2), n(from.y()), "sleep", "0.1",  //
                         "mousemove", n(firstLeft.x()), n(from.y()), "sleep", "0.2",                //
                         "mouseup", "1"}));
    // Dropping fr at the front gives fr, en, de in the store.
    ASSERT_TRUE(pumpUntil([&] { return store.favorites() == std::vector<std::string>{"fr", "en", "de"}; }))
        << "favourites stayed in their order";
    EXPECT_EQ(defaults->stringArray(kit::TranscriptionLanguageStore::favoritesKey),
              (std::vector<std::string>{"fr", "en", "de"}));
    // Reordering leaves the selected language alone.
    EXPECT_EQ(store.selectedLanguage(), "en");
    ASSERT_TRUE(pumpUntil([&] { return strip->visualOrder() == std::vector<std::string>{"fr", "en", "de"}; }));
    // After the reorder, fr carries the number 1 as the first chip.
    EXPECT_EQ(strip->chip("fr")->number(), 1);
}
