// The cloud-key alert on a real X display: Xvfb, openbox and xcompmgr; keys from xdotool. Each
// test runs in a process of its own (as CTest runs them).
#include "Zeduv/App/App.h"
#include "Zeduv/Foundation/QtMainQueue.h"
#include "Zeduv/Interface/CompositorWatch.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Models/CloudKeyAlert.h"
#include "Zeduv/Models/CloudKeyPanel.h"
#include "platform/core/Defaults.h"
#include "support/QtApp.h"

#include "Zeduv/cloud/FakeProvider.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopSession.h"

#include <X11/Xlib.h>

using namespace zeduv;
using namespace std::chrono_literals;
using testsupport::DesktopSession;

namespace {

struct Seen {
    bool shown = false;
    bool focused = false;
    QPoint centreOffset;
    int depth = 0;
    bool translucent = false;
    bool timedOut = false;
};

}  // namespace

TEST(CloudKeyAlertDesktop, TheApplicationsAlertIsCentredFocusedAndClosedByItsKeys) {
    if (QCoreApplication::instance()) GTEST_SKIP() << "a Qt application already runs in this process: run this test alone";
    std::string whyNot;
    auto session = DesktopSession::start({.windowManager = true, .compositor = true}, whyNot);
    if (!session) GTEST_SKIP() << whyNot;
    QApplication* app = testsupport::xcbApp();
    if (!app) GTEST_SKIP() << "no xcb platform";
    QtMainQueue::install();
    VLFont::registerFonts();
    CompositorWatch::shared().refresh();
    platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
    testsupport::MemoryKeyring keyring;
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();

    auto environment = App::Environment::fromProcess();
    ASSERT_TRUE(environment.presentCloudKeyAlert) << "the application shows the alert by default";
    {
        App delegate(environment);
        for (const char* key : {"Return", "KP_Enter", "Escape"}) {
            SCOPED_TRACE(key);
            platform::core::Defaults::standard().remove("cloudKeyAlertShownFor");
            Seen seen;
            setModalCardShownHook([&, key](CloudKeyPanel& panel) {
                QPointer<CloudKeyPanel> p(&panel);
                // Look once the window manager has placed and focused it (or after 5 s), then
                // press the key.
                auto* poll = new QTimer(p.data());
                auto started = std::chrono::steady_clock::now();
                QObject::connect(poll, &QTimer::timeout, [&, p, key, poll, started] {
                    if (!p) return;
                    Window focus = 0;
                    int revert = 0;
                    XGetInputFocus(display, &focus, &revert);
                    const bool focused =
                        QApplication::activeWindow() == p.data() || focus == static_cast<Window>(p->winId());
                    if (!focused && std::chrono::steady_clock::now() - started < 5s) return;
                    poll->stop();
                    seen.shown = p->isVisible();
                    seen.focused = focused;
                    const QRect screen = p->screen()->availableGeometry();
                    seen.centreOffset = p->frameGeometry().center() - screen.center();
                    XWindowAttributes a;
                    if (XGetWindowAttributes(display, static_cast<Window>(p->winId()), &a)) seen.depth = a.depth;
                    seen.translucent = p->isTranslucent();
                    session->spawn({"xdotool", "key", key});
                });
                poll->start(100);
                QTimer::singleShot(15000, [&, p] {
                    if (!p || !p->isVisible() || !p->onCancel) return;
                    seen.timedOut = true;
                    p->onCancel();
                });
            });
            delegate.runCloudKeyAlert(kit::CloudKeyAlertReason::rejected);
            EXPECT_TRUE(seen.shown);
            EXPECT_TRUE(seen.focused);
            EXPECT_LE(std::abs(seen.centreOffset.x()), 2);
            EXPECT_LE(std::abs(seen.centreOffset.y()), 2);
            EXPECT_TRUE(seen.translucent);
            EXPECT_EQ(seen.depth, 32) << "the margin around the card is see-through";
            EXPECT_FALSE(seen.timedOut) << "the key did not close the alert";
            EXPECT_TRUE(platform::core::Defaults::standard().string("cloudKeyAlertShownFor").has_value());
        }
    }
    setModalCardShownHook(nullptr);
    delete app;
}
