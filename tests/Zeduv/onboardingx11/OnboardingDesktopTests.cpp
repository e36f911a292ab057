// Onboarding and the permission checks against real desktop pieces: the window on Xvfb with
// openbox, the accessibility answer with and without an accessibility bus, the microphone
// answer from a private PulseAudio server with and without an input. Each test starts what
// it needs and skips with the reason when that cannot start; each runs in a process of its
// own under CTest (one Qt platform per process).
#include "Zeduv/App/App.h"

#include "TestSupport.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/QtMainQueue.h"
#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/Onboarding/OnboardingWindowController.h"
#include "Zeduv/Onboarding/PermissionBackend.h"
#include "Zeduv/Onboarding/PermissionChecker.h"
#include "kit/TranscriptionLanguageStore.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Notifications.h"
#include "platform/hub/HubApi.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>

#include "support/DesktopTest.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <filesystem>
#include <string>

using namespace std::chrono_literals;
using testsupport::DesktopSession;
using zeduv::App;
using zeduv::PermissionStatus;

namespace {

// A private PulseAudio server; `modules` are its only modules besides the socket.
class PrivatePulse {
public:
    explicit PrivatePulse(const std::vector<std::string>& modules) {
        if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) {
            reason = "pulseaudio is not installed";
            return;
        }
        std::filesystem::create_directories(dir.path() / "run");
        std::filesystem::create_directories(dir.path() / "home");
        ::chmod((dir.path() / "run").c_str(), 0700);
        socket = (dir.path() / "native").string();
        std::vector<std::string> args{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                      "--use-pid-file=no"};
        for (const auto& m : modules) args.push_back("--load=" + m);
        args.push_back("--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket);
        pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            ::setenv("HOME", (dir.path() / "home").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (dir.path() / "run").c_str(), 1);
            ::unsetenv("PULSE_SERVER");
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp("pulseaudio", argv.data());
            ::_exit(127);
        }
        ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        const bool up = DesktopSession::waitFor(
            [&] {
                const std::string cmd = "PULSE_SERVER=unix:" + socket + " timeout 5 pactl info >/dev/null 2>&1";
                return std::filesystem::exists(socket) && std::system(cmd.c_str()) == 0;
            },
            10000ms);
        if (!up) reason = "pulseaudio did not answer within 10 s";
    }
    ~PrivatePulse() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        ::unsetenv("PULSE_SERVER");
    }
    bool ready() const { return reason.empty(); }

    testsupport::TempDir dir;
    std::string socket;
    pid_t pid = -1;
    std::string reason;
};

}  // namespace

TEST(DesktopMicrophone, AnInputOfTheSoundServerIsGranted) {
    PrivatePulse pulse({"module-null-source source_name=zmic"});
    if (!pulse.ready()) GTEST_SKIP() << pulse.reason;
    testsupport::offscreenApp();
    auto backend = zeduv::PermissionBackend::desktop();
    EXPECT_EQ(zeduv::PermissionChecker::microphoneStatusFor(backend->microphoneAuthorization()), PermissionStatus::granted);
}

TEST(DesktopMicrophone, NoInputIsDeniedAndAskingChangesNothing) {
    PrivatePulse pulse({});
    if (!pulse.ready()) GTEST_SKIP() << pulse.reason;
    testsupport::offscreenApp();
    auto backend = zeduv::PermissionBackend::desktop();
    EXPECT_EQ(zeduv::PermissionChecker::microphoneStatusFor(backend->microphoneAuthorization()), PermissionStatus::denied)
        << "never 'not determined': there is no consent step";
    std::optional<bool> answer;
    backend->requestMicrophoneAccess([&](bool granted) { answer = granted; });
    EXPECT_EQ(answer, false);
}

TEST(DesktopAccessibility, GrantedWithXTestAndTheAccessibilityBus) {
    std::string whyNot;
    auto session = DesktopSession::start({.accessibility = true}, whyNot);
    if (!session) GTEST_SKIP() << whyNot;
    auto backend = zeduv::PermissionBackend::desktop();
    EXPECT_TRUE(backend->accessibilityTrusted());
}

TEST(DesktopAccessibility, DeniedWithoutTheBus) {
    std::string whyNot;
    auto session = DesktopSession::start({}, whyNot);
    if (!session) GTEST_SKIP() << whyNot;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zeduv-no-bus", 1);
    auto backend = zeduv::PermissionBackend::desktop();
    EXPECT_FALSE(backend->accessibilityTrusted());
    backend->promptForAccessibility();  // nothing answers: still refused, and no hang
    EXPECT_FALSE(backend->accessibilityTrusted());
}

namespace {
class OnboardingOnX11 : public testsupport::DesktopTest {
protected:
    bool start() {
        if (!startDesktop()) return false;
        zeduv::QtMainQueue::install();
        zeduv::ResourceBundle::overrideForProcess(ZEDUV_BUNDLE_DIR);
        zeduv::Localization::shared().setBundle(zeduv::ResourceBundle(std::filesystem::path(ZEDUV_BUNDLE_DIR)));
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        // The initial model is not on disk and its download fails at once.
        platform::core::Defaults::standard().setString(platform::hub::HubApi::endpointDefaultsKey, "http://127.0.0.1:9");
        return true;
    }
    void TearDown() override {
        if (delegate && delegate->transcriptionService())
            pumpUntil([&] { return !delegate->transcriptionService()->state().isLoading(); }, 10000ms);
        delegate.reset();
        languages.reset();
        DesktopTest::TearDown();
    }
    QSize clientSize(Window w) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, w, &a)) return {};
        return {a.width, a.height};
    }

    testsupport::TempHome home;
    platform::core::NotificationCenter notifications;
    std::unique_ptr<kit::TranscriptionLanguageStore> languages;
    std::unique_ptr<App> delegate;
};
}  // namespace

TEST_F(OnboardingOnX11, AFixedWindowThatAltF4DismissesIntoTheServices) {
    if (!start()) GTEST_SKIP() << skipReason;
    App::Environment environment;
    environment.microphoneAuthorized = [] { return false; };
    environment.accessibilityTrusted = [] { return true; };
    environment.runAlert = [](const App::Alert&) { return 0; };
    environment.languageSuggestions = [](std::size_t) { return std::vector<std::string>{"en"}; };
    languages = std::make_unique<kit::TranscriptionLanguageStore>(platform::core::Defaults::standard(), notifications);
    environment.languages = languages.get();
    environment.keychainService = "zeduv.onboarding.x11.test";
    delegate = std::make_unique<App>(environment);
    delegate->setupServicesOrOnboard();
    ASSERT_NE(delegate->onboardingWindow(), nullptr);
    QWidget* window = delegate->onboardingWindow()->window();
    const Window id = static_cast<Window>(window->winId());
    ASSERT_TRUE(pumpUntil([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(display, id, &a) && a.map_state == IsViewable;
    }));
    EXPECT_EQ(clientSize(id), QSize(780, 560));

    // The window manager is asked for another size: the window keeps its own.
    const std::string resize = "xdotool windowsize " + std::to_string(id) + " 1000 700";
    ASSERT_EQ(std::system(resize.c_str()), 0);
    pumpUntil([] { return false; }, 500ms);
    EXPECT_EQ(clientSize(id), QSize(780, 560));
    EXPECT_EQ(window->size(), QSize(780, 560));

    // Alt+F4 closes the focused window (openbox's own binding).
    window->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == window; }));
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L), f4 = XKeysymToKeycode(display, XK_F4);
    XTestFakeKeyEvent(display, alt, True, 0);
    XTestFakeKeyEvent(display, f4, True, 0);
    XTestFakeKeyEvent(display, f4, False, 0);
    XTestFakeKeyEvent(display, alt, False, 0);
    XFlush(display);
    ASSERT_TRUE(pumpUntil([&] { return delegate->isSetUp(); })) << "the dismissal sets the services up";
    EXPECT_EQ(delegate->onboardingWindow(), nullptr);
}
