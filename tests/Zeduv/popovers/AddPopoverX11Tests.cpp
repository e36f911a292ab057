// The add popover on a real X display (Xvfb, openbox): another application holds the keyboard,
// the popover takes it while it shows, typed keys land in its word field, Return saves the
// word, and once the popover has closed the other application has the keyboard again. Runs
// alone in its process (as CTest runs every test) and is skipped when the desktop cannot start.
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/QtMainQueue.h"
#include "Zeduv/Interface/ScreenPoints.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Overlay/QuickAccessAddPopover.h"
#include "Zeduv/Lexicon/Vocabulary.h"
#include "kit/VocabularyBudget.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopTest.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace zeduv;
using namespace std::chrono_literals;
using testsupport::DesktopSession;
using Pop = QuickAccessAddPopover;

namespace {

class AddPopoverX11 : public testsupport::DesktopTest {
protected:
    bool start() {
        if (!startDesktop()) return false;
        QtMainQueue::install();
        VLFont::registerFonts();
        Localization::shared().setDefaults(localeDefaults.get());
        std::random_device rd;
        folder = std::filesystem::temp_directory_path() / ("zeduv-addpopover-x11-" + std::to_string(rd()));
        std::filesystem::create_directories(folder);
        vocabulary = std::make_unique<Vocabulary>(folder);
        return true;
    }
    void TearDown() override {
        if (client.pid > 0) {
            ::close(client.in);
            ::close(client.out);
        }
        pop.reset();
        Localization::shared().setDefaults(nullptr);
        DesktopTest::TearDown();
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }

    Window inputFocus() {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus;
    }
    // The process whose window has the X input focus (_NET_WM_PID of it or an ancestor).
    std::optional<pid_t> focusPid() {
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        for (Window w = inputFocus(); w != None && w != PointerRoot;) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                    Success &&
                data) {
                const std::optional<pid_t> pid =
                    count == 1 ? std::optional<pid_t>(static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data))) : std::nullopt;
                XFree(data);
                if (pid) return pid;
            }
            Window root = None, parent = None, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(display, w, &root, &parent, &children, &n)) return std::nullopt;
            if (children) XFree(children);
            if (parent == root) return std::nullopt;
            w = parent;
        }
        return std::nullopt;
    }

    std::unique_ptr<platform::core::Defaults> localeDefaults = platform::core::Defaults::inMemory();
    std::filesystem::path folder;
    std::unique_ptr<Vocabulary> vocabulary;
    DesktopSession::Child client;
    std::unique_ptr<Pop> pop;
};

TEST_F(AddPopoverX11, TypedWordIsSavedAndTheKeyboardGoesBack) {
    if (!start()) GTEST_SKIP() << skipReason;
    client = session->spawn({ZEDUV_DESKTOP_TEST_CLIENT}, {"QT_QPA_PLATFORM=xcb"}, true);
    ASSERT_GT(client.pid, 0);
    auto ready = DesktopSession::readLine(client.out, 10000ms);
    ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << "the test client did not start";
    const std::string line = "focus editor\n";
    ASSERT_EQ(::write(client.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ASSERT_TRUE(DesktopSession::readLine(client.out, 5000ms).has_value());
    const pid_t clientPid = static_cast<pid_t>(std::stol(ready->substr(6)));
    ASSERT_TRUE(pumpUntil([&] { return focusPid() == clientPid; })) << "the client never held the keyboard";

    pop = std::make_unique<Pop>();
    pop->words = [this] { return vocabulary->words(); };
    pop->onAddWord = [this](const std::string& word) {
        const Vocabulary::WriteOutcome outcome = vocabulary->add(word);
        switch (outcome.kind) {
        case Vocabulary::WriteOutcome::Kind::saved: return Pop::WordOutcome::added();
        case Vocabulary::WriteOutcome::Kind::rejected: return Pop::WordOutcome::refused(outcome.rejection);
        case Vocabulary::WriteOutcome::Kind::saveFailed: break;
        }
        return Pop::WordOutcome::failed();
    };
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRectF anchor = ScreenPoints::fromQt(QRectF(600, 500, 38, 38), screen->geometry());
    pop->show(anchor, screen);
    ASSERT_TRUE(pumpUntil([&] { return pop->isActiveWindow() && pop->vocabField()->textField->hasFocus(); }))
        << "the popover did not take the keyboard";
    ASSERT_TRUE(pumpUntil([&] { return focusPid() == ::getpid(); }));

    ASSERT_TRUE(xdotool({"type", "--delay", "15", "Ostrel"}));
    ASSERT_TRUE(pumpUntil([&] { return pop->vocabField()->textField->text() == "Ostrel"; }))
        << pop->vocabField()->textField->text().toStdString();
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(pumpUntil([&] { return !vocabulary->words().empty(); }));
    EXPECT_EQ(vocabulary->words(), std::vector<std::string>{"Ostrel"});
    EXPECT_EQ(pop->mode(), Pop::Mode::success);

    // The confirmation closes itself, and the client has the keyboard again.
    ASSERT_TRUE(pumpUntil([&] { return !pop->isVisible(); }, 10000ms));
    EXPECT_TRUE(pumpUntil([&] { return focusPid() == clientPid; }, 5000ms))
        << "the keyboard stayed elsewhere";
    // What is typed now reaches the client.
    ASSERT_TRUE(xdotool({"type", "--delay", "15", "ok"}));
    const std::string ask = "text\n";
    ASSERT_EQ(::write(client.in, ask.data(), ask.size()), static_cast<ssize_t>(ask.size()));
    EXPECT_EQ(DesktopSession::readLine(client.out, 5000ms).value_or(""), "text ok");
}

// On a screen scaled by 2 (X in device pixels, Qt in halves of them): the popover opens beside
// the orb, a press inside it keeps it open and a press elsewhere closes it.
TEST_F(AddPopoverX11, OnAScaledScreenPressesAreJudgedWhereTheyLand) {
    qputenv("QT_SCALE_FACTOR", "2");
    if (!start()) GTEST_SKIP() << skipReason;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_DOUBLE_EQ(screen->devicePixelRatio(), 2.0);

    QWidget orb(nullptr, Qt::FramelessWindowHint | Qt::Tool);
    orb.setGeometry(300, 300, 38, 38);
    orb.show();
    ASSERT_TRUE(viewable(orb));

    pop = std::make_unique<Pop>();
    pop->words = [this] { return vocabulary->words(); };
    pop->show(ScreenPoints::fromQt(QRectF(orb.frameGeometry()), screen->geometry()), screen);
    ASSERT_TRUE(viewable(*pop));
    const QRect frame = pop->frameGeometry();
    const QRect orbFrame = orb.frameGeometry();
    // Beside the orb: its tail points at the orb, a few points away, in Qt's coordinates and
    // (twice as far) in the server's.
    EXPECT_LT(std::abs(frame.center().x() - orbFrame.center().x()), frame.width() / 2) << "x " << frame.x();
    EXPECT_LT(std::min(std::abs(frame.bottom() - orbFrame.top()), std::abs(frame.top() - orbFrame.bottom())), 40)
        << "y " << frame.y();
    Window child = None;
    int serverX = 0, serverY = 0;
    XTranslateCoordinates(display, static_cast<Window>(pop->winId()), DefaultRootWindow(display), 0, 0, &serverX, &serverY, &child);
    EXPECT_NEAR(serverX, 2 * pop->geometry().x(), 2);
    EXPECT_NEAR(serverY, 2 * pop->geometry().y(), 2);

    // A press inside, in the server's pixels, keeps it open.
    const QPoint inside = frame.center() * 2;
    ASSERT_TRUE(pointerTo(inside));
    fakeClick();
    pump(600ms);
    EXPECT_TRUE(pop->isVisible() && !pop->isDismissing()) << "a press inside closed the popover";

    // A press on the desktop away from it and the orb closes it.
    ASSERT_TRUE(pointerTo(QPoint(40, 40)));
    fakeClick();
    EXPECT_TRUE(pumpUntil([&] { return pop->isDismissing() || !pop->isVisible(); }, 5000ms)) << "a press outside left it open";
}

}  // namespace
