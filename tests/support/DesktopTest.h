#pragma once
// A test fixture on a private desktop: a DesktopSession and the process's one Qt application
// on it (xcb), with bounded waits that keep Qt's events, the main queue and the X server in
// step, and pointer and window helpers over XTest and xdotool.
// Xlib's macros clash with Qt's and GoogleTest's headers: include this after them.
// Qt headers whose names X11 defines as macros (QDir::Unsorted) come before Xlib.
#include <QDir>
#include <QImage>

#include "platform/core/Dispatch.h"
#include "support/DesktopSession.h"
#include "support/QtApp.h"

#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

// A screen and a scale for a desktop test: Xvfb's screen ("1920x1080x24") and
// QT_SCALE_FACTOR, which Qt reads once, when the application starts.
struct ScreenAtScale {
    const char* name;
    const char* xvfb;
    const char* scale;
};
inline void PrintTo(const ScreenAtScale& screen, std::ostream* out) { *out << screen.name; }

// What the screen shows in `area` (the root's device pixels); a null image where the server
// gives none. Xvfb's screens are 24-bit true colour.
inline QImage rootPicture(Display* display, const QRect& area) {
    XImage* shot = XGetImage(display, DefaultRootWindow(display), area.x(), area.y(), static_cast<unsigned>(area.width()),
                             static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (!shot) return {};
    QImage image(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) image.setPixel(x, y, static_cast<QRgb>(XGetPixel(shot, x, y)) | 0xff000000u);
    XDestroyImage(shot);
    return image;
}

class DesktopTest : public ::testing::Test {
protected:
    using Milliseconds = std::chrono::milliseconds;

    // Starts the desktop and a Qt application on it; false, with `skipReason` said, when
    // either cannot be had. One Qt application per process, on one platform: a desktop test
    // runs in a process of its own (as CTest runs every test).
    bool startDesktop(DesktopSession::Options options = {.windowManager = true}) {
        if (QCoreApplication::instance()) {
            skipReason = "a Qt application already runs in this process: run this test alone";
            return false;
        }
        session = DesktopSession::start(options, skipReason);
        if (!session) return false;
        app = xcbApp();
        if (!app) {
            skipReason = "no xcb platform";
            return false;
        }
        display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
        return true;
    }

    // The desktop with a window manager on the given screen, the application at the given scale.
    bool startDesktopAt(const ScreenAtScale& screen) {
        ::setenv("QT_SCALE_FACTOR", screen.scale, 1);
        scaled_ = true;
        return startDesktop({.windowManager = true, .screen = screen.xvfb});
    }

    // Subclasses drop what they made first, then call this: the application goes before its
    // display does.
    void TearDown() override {
        delete app;
        app = nullptr;
        display = nullptr;
        session.reset();
        if (scaled_) ::unsetenv("QT_SCALE_FACTOR");
    }

    // Bounded waits, generous for a loaded machine.
    bool pumpUntil(const std::function<bool()>& done, Milliseconds timeout = Milliseconds(15000)) {
        return DesktopSession::waitFor([&] {
            QCoreApplication::processEvents();
            platform::core::Dispatch::main().drain();
            if (display) XSync(display, False);
            return done();
        }, timeout);
    }
    void pump(Milliseconds duration) { pumpUntil([] { return false; }, duration); }

    // Waits until the window is shown and the server has it mapped and viewable.
    bool viewable(QWidget& w) {
        return pumpUntil([&] {
            XWindowAttributes a;
            return w.isVisible() && XGetWindowAttributes(display, static_cast<Window>(w.winId()), &a) &&
                   a.map_state == IsViewable;
        });
    }
    // The client window's size as the X server has it.
    QSize serverSize(QWidget& w) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, static_cast<Window>(w.winId()), &a)) return {};
        return {a.width, a.height};
    }

    // The window's whole frame as the X server has it, the window manager's decorations
    // included: the window's ancestor just below the root, in the root's (device) pixels.
    QRect serverFrame(QWidget& w) {
        Window frame = static_cast<Window>(w.winId());
        for (;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(display, frame, &root, &parent, &children, &n)) return {};
            if (children) XFree(children);
            if (parent == root || parent == 0) break;
            frame = parent;
        }
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, frame, &a)) return {};
        return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    }
    // The root window's whole size in device pixels.
    QRect serverScreen() {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, DefaultRootWindow(display), &a)) return {};
        return {0, 0, a.width, a.height};
    }
    // Waits until the window manager has framed the window: its frame is more than the window.
    bool framed(QWidget& w) {
        return viewable(w) && pumpUntil([&] { return serverFrame(w).height() > serverSize(w).height(); });
    }

    // What the screen shows in `area` (the root's device pixels); see rootPicture.
    QImage screenShot(const QRect& area) { return rootPicture(display, area); }

    // A picture of the window with its frame as the screen shows it, for a person to look at:
    // <build>/renders/<area>/<name>.png.
    void saveFrameShot(QWidget& w, const std::string& area, const std::string& name) {
        const QRect frame = serverFrame(w) & serverScreen();
        if (frame.isEmpty()) return;
        const QImage image = screenShot(frame);
        if (image.isNull()) return;
        const QString folder = QStringLiteral(ZEDUV_BINARY_DIR "/renders/") + QString::fromStdString(area);
        QDir().mkpath(folder);
        image.save(folder + "/" + QString::fromStdString(name) + ".png");
    }

    // Moves the pointer with XTest and waits until the server has it there.
    bool pointerTo(QPoint at) {
        return pumpUntil([&] {
            XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
            Window root, child;
            int rx, ry, wx, wy;
            unsigned int mask;
            XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
            return rx == at.x() && ry == at.y();
        });
    }
    void fakeButton(int button, bool down) {
        XTestFakeButtonEvent(display, static_cast<unsigned>(button), down ? True : False, CurrentTime);
        XFlush(display);
    }
    // A press and release where the pointer is, sent at once.
    void fakeClick(int button = 1) {
        fakeButton(button, true);
        fakeButton(button, false);
    }

    // Runs xdotool inside the session and waits for it, pumping meanwhile.
    bool xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = session->spawn(argv).pid;
        if (pid <= 0) return false;
        return pumpUntil([&] { return !DesktopSession::alive(pid); });
    }
    bool xdotoolClick(QPoint global) {
        return xdotool({"mousemove", std::to_string(global.x()), std::to_string(global.y()), "click", "1"});
    }

    std::unique_ptr<DesktopSession> session;
    QApplication* app = nullptr;
    Display* display = nullptr;
    std::string skipReason;

private:
    bool scaled_ = false;
};

}  // namespace testsupport
