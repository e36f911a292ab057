// A dictation into a browser's text field: the caret context read as a dictation reads it
// (the frontmost window's process, its focused element over the accessibility bus, within the
// reader's 0.35 s), so that "Hello " followed by a dictation continues in lower case. Each
// browser runs in the binary's private desktop with accessibility switched on for it; a
// browser that is not installed is skipped with the package to install.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Zeduv/Dictation/FocusedFieldReader.h"
#include "Zeduv/Dictation/RecordingCoordinator.h"
#include "platform/core/Defaults.h"

// Xlib last: its macros break the headers above.
#include "Zeduv/desktop/SharedDesktop.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testsupport::DesktopSession;

namespace {

struct Browser {
    std::string program;  // absolute path
    std::string package;  // the Debian package that brings it
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
};

// The field holds "Hello " with the caret after the space; the page focuses it itself.
void writePage(const std::filesystem::path& file) {
    std::ofstream(file) << "<!doctype html><title>Field</title><input id=f value=\"Hello \" autofocus>"
                           "<script>const f = document.getElementById('f'); f.focus(); f.setSelectionRange(6, 6);</script>";
}

// Starts the browser on the page and reads the caret context as a dictation does, until the
// page has loaded and the browser shows the field (browsers are slow to start: up to 60 s).
// The plan, and the text a dictation of "There it is." becomes there (with the default
// trailing space).
void expectLowerCaseContinuation(const Browser& browser) {
    if (::access(browser.program.c_str(), X_OK) != 0)
        GTEST_SKIP() << browser.program << " is not installed (Debian package " << browser.package << ")";
    auto& desktop = desktoptest::sharedDesktop();
    if (!desktop.accessibility) GTEST_SKIP() << "no desktop with an accessibility bus for this test: " << desktop.whyNot;
    platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());  // the text's trailing format
    testsupport::TempDir dir;
    writePage(dir / "field.html");
    std::vector<std::string> argv{browser.program};
    for (const auto& a : browser.arguments) {
        // "{dir}" stands for this test's folder (profiles live there).
        std::string arg = a;
        if (auto at = arg.find("{dir}"); at != std::string::npos) arg.replace(at, 5, dir.path().string());
        argv.push_back(arg);
    }
    argv.push_back("file://" + (dir / "field.html").string());
    std::vector<std::string> environment{"HOME=" + dir.path().string()};
    environment.insert(environment.end(), browser.environment.begin(), browser.environment.end());
    auto child = desktop.session->spawn(argv, environment);
    ASSERT_GT(child.pid, 0);

    // Until the page's script has run, the caret may still be at the start of the field
    // (where Firefox's autofocus puts it).
    zeduv::FocusedFieldReader::setBackend(nullptr);
    const auto afterHello = kit::InsertionPlan::forCaret("Hello ", "");
    kit::InsertionPlan plan = kit::InsertionPlan::unknown;
    const bool read = DesktopSession::waitFor(
        [&] {
            plan = zeduv::FocusedFieldReader::plan();
            if (plan == afterHello) return true;
            std::this_thread::sleep_for(250ms);
            return false;
        },
        60s);
    DesktopSession::end(child);
    ASSERT_TRUE(read) << "no caret after \"Hello \" in " << browser.program << "'s focused text field within 60 s; last plan: "
                      << (plan == kit::InsertionPlan::unknown ? "unknown" : "known, another caret");
    EXPECT_EQ(zeduv::RecordingCoordinator::formatTranscription("There it is.", plan), "there it is. ");
}

}  // namespace

// Chromium joins the accessibility bus only with ACCESSIBILITY_ENABLED=1 (or the session's
// switch): --force-renderer-accessibility alone leaves it off the bus. As root (the test
// machines) it runs only without its sandbox.
TEST(BrowserCaret, ChromiumFieldAfterHelloContinuesInLowerCase) {
    expectLowerCaseContinuation({"/usr/bin/chromium",
                                 "chromium",
                                 {"--force-renderer-accessibility", "--no-sandbox", "--no-first-run",
                                  "--no-default-browser-check", "--disable-gpu", "--password-store=basic",
                                  "--user-data-dir={dir}/profile"},
                                 {"ACCESSIBILITY_ENABLED=1"}});
}

// Firefox joins the bus with GNOME_ACCESSIBILITY=1 (or the session's switch). Its profile
// keeps it off the network: no first-run pages, updates, reports or background requests.
TEST(BrowserCaret, FirefoxFieldAfterHelloContinuesInLowerCase) {
    testsupport::TempDir profile;
    std::ofstream(profile / "user.js") << R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("app.update.auto", false);
user_pref("app.normandy.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.dns.disablePrefetch", true);
user_pref("network.prefetch-next", false);
user_pref("network.trr.mode", 5);
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.region.network.url", "");
user_pref("services.settings.server", "http://127.0.0.1:9/");
user_pref("network.proxy.type", 1);
user_pref("network.proxy.http", "127.0.0.1");
user_pref("network.proxy.http_port", 9);
user_pref("network.proxy.ssl", "127.0.0.1");
user_pref("network.proxy.ssl_port", 9);
user_pref("network.proxy.no_proxies_on", "");
)";
    expectLowerCaseContinuation({"/usr/bin/firefox-esr",
                                 "firefox-esr",
                                 {"--no-remote", "--new-instance", "--profile", profile.path().string()},
                                 {"GNOME_ACCESSIBILITY=1", "MOZ_CRASHREPORTER_DISABLE=1"}});
}
