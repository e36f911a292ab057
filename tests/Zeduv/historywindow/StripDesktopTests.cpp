// The strip on a real X display: Xvfb (1280 x 800) with openbox and xcompmgr, and the
// desktop tests' client with its editor focused. The strip opens at its place and takes the
// keyboard; XTest typing fills the search; a press inside keeps it, a press in the client
// closes it; Return pastes the card into the client's field, which has the keyboard again.
// Each test runs in a process of its own (as CTest runs them); skipped without a display.
#include "Zeduv/App/AlertBox.h"
#include "Zeduv/Dictation/TemporaryPaste.h"
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/History/HistoryWindowController.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"
#include "kit/TranscriptionHistory.h"
#include "TestSupport.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopTest.h"
#include "Zeduv/desktop/TestClientChannel.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <sstream>

using namespace std::chrono_literals;
using testsupport::DesktopSession;

namespace {

#ifdef ZEDUV_DESKTOP_TEST_CLIENT

class StripDesktop : public testsupport::DesktopTest {
protected:
    void SetUp() override {
        if (!startDesktop({.windowManager = true, .compositor = true})) GTEST_SKIP() << skipReason;
        platform::core::Dispatch::main().adoptCurrentThread();
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        zeduv::VLFont::registerFonts();

        history = std::make_unique<kit::TranscriptionHistory>(dir.path(), platform::core::Defaults::standard());
        history->add("alpha: the first dictation");
        history->add("gamma: the third one");
        history->add("beta: meet on Thursday at ten");  // the newest: card 0

        client = session->spawn({ZEDUV_DESKTOP_TEST_CLIENT}, {"QT_QPA_PLATFORM=xcb"}, true);
        ASSERT_GT(client.pid, 0);
        auto ready = DesktopSession::readLine(client.out, 10000ms);
        ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << "the test client did not start";
        ASSERT_TRUE(focusClient());
    }
    void TearDown() override {
        strip.reset();
        DesktopSession::end(client);
        history.reset();
        DesktopTest::TearDown();
    }

    std::string ask(const std::string& command) { return testsupport::askClient(client, command); }

    // The client's editor has the keyboard, as the window manager sees it too.
    bool focusClient() {
        if (ask("focus editor") != "ok") return false;
        return pumpUntil([&] {
            auto active = platform::desktop::ActiveWindow::current();
            return active && active->pid == client.pid && ask("focused") == "focused editor";
        }, 10s);
    }

    void makeStrip() {
        strip = std::make_unique<zeduv::HistoryWindowController>(*history);
        strip->reloadFolderBar();
        strip->reloadCardsCollection();
    }
    bool openStrip() {
        strip->showWindow();
        QWidget* w = strip->window();
        return viewable(*w) && pumpUntil([&] { return w->isActiveWindow() && rootRect(*w) == QRect(24, 450, 1232, 326); }, 10s);
    }
    bool closed() {
        return pumpUntil([&] { return !strip->window()->isVisible(); }, 5s);
    }

    QRect rootRect(QWidget& w) {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, static_cast<Window>(w.winId()), DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {x, y, w.width(), w.height()};
    }

    void key(const char* keysym) {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym));
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        pump(30ms);
    }
    void click(QPoint p) {
        ASSERT_TRUE(pointerTo(p));
        fakeClick();
        pump(100ms);
    }
    QPoint clientEditorCentre() {
        std::istringstream in(ask("where"));
        std::string word;
        int x = 0, y = 0, w = 0, h = 0;
        in >> word >> x >> y >> w >> h;
        return {x + w / 2, y + h / 2};
    }

    DesktopSession::Child client;
    testsupport::TempDir dir;
    std::unique_ptr<kit::TranscriptionHistory> history;
    std::unique_ptr<zeduv::HistoryWindowController> strip;
};

TEST_F(StripDesktop, OpensFocusedTakesTypingAndClosesOnAClickOutside) {
    makeStrip();
    ASSERT_TRUE(pointerTo({640, 300}));  // the pointer's screen: the only one
    ASSERT_TRUE(openStrip()) << "strip at " << rootRect(*strip->window()).x() << "," << rootRect(*strip->window()).y()
                             << " active " << strip->window()->isActiveWindow();
    ASSERT_TRUE(strip->previousWindow());
    EXPECT_EQ(strip->previousWindow()->pid, client.pid);

    for (const char* k : {"g", "a", "m"}) key(k);
    ASSERT_TRUE(pumpUntil([&] { return strip->searchField()->textField->text() == "gam"; }, 5s))
        << strip->searchField()->textField->text().toStdString();
    ASSERT_EQ(strip->filteredEntries().size(), 1u);
    EXPECT_EQ(strip->filteredEntries()[0].text, "gamma: the third one");

    // A press on the strip's own empty top-left area keeps it.
    click({24 + 60, 450 + 20});
    pump(400ms);
    EXPECT_TRUE(strip->isVisible());

    // A press in the other application closes it.
    click(clientEditorCentre());
    EXPECT_TRUE(closed());
}

TEST_F(StripDesktop, ReturnPastesTheCardIntoTheFieldThatHadTheKeyboard) {
    ASSERT_EQ(ask("set already here "), "ok");
    makeStrip();
    ASSERT_TRUE(openStrip());
    EXPECT_EQ(strip->selectedCard(), 0);
    key("Return");
    ASSERT_TRUE(closed());
    ASSERT_TRUE(pumpUntil(
        [&] { return ask("text") == "text already here beta: meet on Thursday at ten" && !zeduv::TemporaryPaste::isInProgress(); },
        10s))
        << ask("text");
    EXPECT_EQ(ask("focused"), "focused editor");
}

TEST_F(StripDesktop, TakesKeysAndTheWheelWhileAModelNoticeIsUp) {
    for (int i = 0; i < 9; ++i) history->add("more dictation " + std::to_string(i));
    makeStrip();
    // The notice the application shows when the model cannot be loaded.
    QPointer<QMessageBox> notice = zeduv::AlertBox::notify({"The model could not be loaded", "Try another model.", {"OK"}});
    ASSERT_TRUE(notice);
    notice->move(20, 20);
    ASSERT_TRUE(viewable(*notice));
    ASSERT_TRUE(pointerTo({640, 300}));
    ASSERT_TRUE(openStrip());

    key("Right");
    EXPECT_TRUE(pumpUntil([&] { return strip->selectedCard() == 1; }, 5s)) << "the strip takes the arrow keys";

    const int before = strip->collectionView()->scrollOffset();
    ASSERT_TRUE(pointerTo({24 + 600, 450 + 180}));  // over the cards
    for (int i = 0; i < 3; ++i) fakeClick(5);  // the wheel turned down
    EXPECT_TRUE(pumpUntil([&] { return strip->collectionView()->scrollOffset() > before; }, 5s)) << "the wheel scrolls the cards";
    EXPECT_TRUE(notice) << "the notice stays until it is dismissed";
    delete notice.data();
}

// On a screen scaled by 1.5 and by 2: the right arrow walks past the visible cards, and each
// selected card ends wholly in view, on the screen.
class StripDesktopScaled : public StripDesktop, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ::setenv("QT_SCALE_FACTOR", GetParam(), 1);
        StripDesktop::SetUp();
        ::unsetenv("QT_SCALE_FACTOR");
    }
};

TEST_P(StripDesktopScaled, ArrowsBringEachCardWhollyIntoView) {
    for (int i = 0; i < 9; ++i) history->add("more dictation " + std::to_string(i));
    makeStrip();
    ASSERT_TRUE(pointerTo({640, 300}));
    strip->showWindow();
    QWidget* w = strip->window();
    ASSERT_TRUE(viewable(*w) && pumpUntil([&] { return w->isActiveWindow(); }, 10s));
    zeduv::HistoryCollectionRow* row = strip->collectionView();
    const QRect screen = w->screen()->geometry();
    for (int i = 1; i < 12; ++i) {
        key("Right");
        ASSERT_TRUE(pumpUntil([&] { return strip->selectedCard() == i; }, 5s));
        pump(400ms);
        QWidget* card = row->itemWidget(i);
        ASSERT_TRUE(card) << i;
        const QRect onScreen(card->mapToGlobal(QPoint()), card->size());
        EXPECT_TRUE(row->viewport()->rect().contains(card->geometry())) << "card " << i << " at offset " << row->scrollOffset();
        EXPECT_TRUE(screen.contains(onScreen)) << "card " << i << " at " << onScreen.x() << "," << onScreen.y() << " "
                                               << onScreen.width() << "x" << onScreen.height();
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, StripDesktopScaled, ::testing::Values("1.5", "2"));

#else

TEST(StripDesktop, OpensFocusedTakesTypingAndClosesOnAClickOutside) {
    GTEST_SKIP() << "the desktop test client is not part of this build";
}

#endif

}  // namespace
