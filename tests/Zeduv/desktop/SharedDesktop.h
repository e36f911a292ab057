#pragma once
// One private desktop (Xvfb, openbox and, when it comes up, the accessibility bus) and one Qt
// application on it for the whole test binary, started by the first test that asks: Qt and the
// platform's X connection bind to one display per process. Torn down after the last test.
// GoogleTest and Qt before Xlib: Xlib's macros (None, Bool, Status) break their headers.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/core/Dispatch.h"
#include "support/DesktopSession.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace desktoptest {

struct SharedDesktop {
    std::unique_ptr<testsupport::DesktopSession> session;
    std::unique_ptr<QApplication> app;
    std::string whyNot;
    bool accessibility = false;  // the accessibility bus came up
    bool tried = false;
};

namespace detail {
inline SharedDesktop& instance() {
    static SharedDesktop s;
    return s;
}
class SharedDesktopEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        instance().app.reset();
        instance().session.reset();
    }
};
inline ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new SharedDesktopEnvironment());
}  // namespace detail

// The binary's desktop, started on first use; `session` is null (and `whyNot` says why) when
// no X server could start.
inline SharedDesktop& sharedDesktop() {
    SharedDesktop& s = detail::instance();
    if (s.tried) return s;
    s.tried = true;
    s.session = testsupport::DesktopSession::start({.windowManager = true, .accessibility = true}, s.whyNot);
    s.accessibility = s.session != nullptr;
    if (!s.session) {
        // Keys and the paste still work on a bare X server (the client takes the focus itself).
        std::string why;
        s.session = testsupport::DesktopSession::start({}, why);
    }
    if (s.session) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "test_zeduv_desktop";
        static char* argv[] = {name, nullptr};
        s.app = std::make_unique<QApplication>(argc, argv);
        platform::core::Dispatch::main().adoptCurrentThread();
    }
    return s;
}

}  // namespace desktoptest
