// The text before the caret of a browser's focused text field, read over the accessibility
// bus in a private desktop, as a dictation reads it before it pastes.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "support/DesktopSession.h"
#include "platform/desktop/Accessibility.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

using namespace platform::desktop;
using namespace std::chrono_literals;

namespace {

// The text before the caret, read as the dictation reads it: the application, its focused
// element, the caret, the text. Nothing when a step finds nothing (while the page loads its
// document has the focus, and it has no caret).
std::optional<std::string> textBeforeCaret(pid_t pid) {
    auto app = Accessibility::application(pid);
    if (!app) return std::nullopt;
    auto element = Accessibility::focusedElement(*app, std::chrono::steady_clock::now() + 5s);
    if (!element || Accessibility::roleName(*element) != "entry") return std::nullopt;
    const auto caret = Accessibility::caretOffset(*element);
    if (!caret) return std::nullopt;
    return Accessibility::text(*element, 0, *caret);
}

}  // namespace

// Chromium shows its pages on the accessibility bus only with accessibility switched on for
// it: --force-renderer-accessibility alone leaves it off the bus; ACCESSIBILITY_ENABLED=1 in
// its environment (or the session's switch) puts it there.
TEST(BrowserCaret, ChromiumWithAccessibilityOnShowsTheTextBeforeTheCaret) {
    if (::access("/usr/bin/chromium", X_OK) != 0) GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    std::string whyNot;
    auto session = testsupport::DesktopSession::start({.windowManager = true, .accessibility = true}, whyNot);
    if (!session) GTEST_SKIP() << "no desktop session for this test: " << whyNot;
    testsupport::TempDir dir;
    {
        std::ofstream page(dir / "field.html");
        page << "<!doctype html><title>Field</title><input id=f value=\"Hello \" autofocus>"
                "<script>const f = document.getElementById('f'); f.focus(); f.setSelectionRange(6, 6);</script>";
    }
    // As root (the test machines) Chromium runs only without its sandbox.
    auto browser = session->spawn({"chromium", "--force-renderer-accessibility", "--no-sandbox", "--no-first-run",
                                   "--no-default-browser-check", "--disable-gpu", "--password-store=basic",
                                   "--user-data-dir=" + (dir / "profile").string(), "file://" + (dir / "field.html").string()},
                                  {"HOME=" + dir.path().string(), "ACCESSIBILITY_ENABLED=1"});
    ASSERT_GT(browser.pid, 0);
    Accessibility::setTimeout(2000ms);
    std::optional<std::string> before;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!before && std::chrono::steady_clock::now() < giveUp) {
        before = textBeforeCaret(browser.pid);
        if (!before) std::this_thread::sleep_for(250ms);
    }
    Accessibility::setTimeout(350ms);
    ASSERT_TRUE(before) << "no focused text field with a caret found in chromium";
    EXPECT_EQ(*before, "Hello ");
    testsupport::DesktopSession::end(browser);
}
