// Onboarding and the permission checks against real desktop pieces: the window on Xvfb with
// openbox (on small screens at large scales too), the accessibility answer with and without an accessibility bus, the microphone
// answer from a private PulseAudio server with and without an input. Each test starts what
// it needs and skips with the reason when that cannot start; each runs in a process of its
// own under CTest (one Qt platform per process).
#include "Zeduv/App/App.h"

#include "TestSupport.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/QtMainQueue.h"
#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Models/GroqKeyStepVC.h"
#include "Zeduv/Onboarding/OnboardingViewController.h"
#include "Zeduv/Onboarding/OnboardingWindowController.h"
#include "Zeduv/Onboarding/PermissionBackend.h"
#include "Zeduv/Onboarding/PermissionChecker.h"
#include "kit/TranscriptionLanguageStore.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Notifications.h"
#include "platform/hub/HubApi.h"
#include "support/QtApp.h"
#include "Zeduv/cloud/FakeProvider.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include "support/DesktopTest.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace std::chrono_literals;
using testsupport::DesktopSession;
using zeduv::App;
using zeduv::PermissionStatus;

namespace {

// A private PulseAudio server; `modules` are its only modules besides the socket.
class PrivatePulse {
public:
    // Sets reason and returns before forking when pulseaudio is missing. pid then stays -1, so the
    // destructor kills nothing.
    explicit PrivatePulse(const std::vector<std::string>& modules) {
        if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) {
            reason = "pulseaudio is not installed";
            return;
        }
        std::filesystem::create_directories(dir.path() / "run");
        std::filesystem::create_directories(dir.path() / "home");
        ::chmod((dir.path() / "run").c_str(), 0700);
        socket = (dir.path() / "native").string();
        // -n skips the default configuration, so only the modules added here are loaded. The exit
        // flags keep the server from exiting when idle or when a client asks it to.
        std::vector<std::string> args{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                      "--use-pid-file=no"};
        for (const auto& m : modules) args.push_back("--load=" + m);
        // The socket module is appended after the caller's modules. Anonymous auth lets a client
        // connect without a cookie.
        args.push_back("--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket);
        pid = ::fork();
        // In the child: a process group of its own, and HOME and XDG_RUNTIME_DIR inside the
        // temporary directory so its files land there. No inherited PULSE_SERVER, and both output
        // streams go to /dev/null.
        if (pid == 0) {
            ::setpgid(0, 0);
            ::setenv("HOME", (dir.path() / "home").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (dir.path() / "run").c_str(), 1);
            ::unsetenv("PULSE_SERVER");
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            // The pointers borrow the strings in args, which stay alive until execvp replaces the
            // process. _exit(127) ends the child if execvp fails.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp("pulseaudio", argv.data());
            ::_exit(127);
        }
        ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        // This process's PULSE_SERVER now names the private socket, so code under test reaches
        // this server. Ready means the socket file exists and pactl info succeeds against it, with
        // each try limited to 5 s and the whole wait to 10 s.
        const bool up = DesktopSession::waitFor(
            [&] {
                const std::string cmd = "PULSE_SERVER=unix:" + socket + " timeout 5 pactl info >/dev/null 2>&1";
                return std::filesystem::exists(socket) && std::system(cmd.c_str()) == 0;
            },
            10000ms);
        if (!up) reason = "pulseaudio did not answer within 10 s";
    }
    // Sends SIGTERM and reaps the server with a blocking wait. PULSE_SERVER is then removed so
    // nothing later in the process reaches a stopped server.
    ~PrivatePulse() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        ::unsetenv("PULSE_SERVER");
    }
    // An empty reason means the server answered; otherwise reason holds the skip message.
    bool ready() const { return reason.empty(); }

    testsupport::TempDir dir;
    std::string socket;
    pid_t pid = -1;
    std::string reason;
};

}  // namespace

namespace {
// Each case in a process of its own (CTest runs every test alone): the sound server's inputs
// are read once per process.
void expectNeverAskedThen(const std::vector<std::string>& modules, PermissionStatus afterAsking) {
    // The server comes first, so PULSE_SERVER is set before the application and the backend exist.
    PrivatePulse pulse(modules);
    if (!pulse.ready()) GTEST_SKIP() << pulse.reason;
    testsupport::offscreenApp();
    // Fresh defaults hold no asked flag, which is why the first status reads notDetermined.
    platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
    auto backend = zeduv::PermissionBackend::desktop();
    auto status = [&] { return zeduv::PermissionChecker::microphoneStatusFor(backend->microphoneAuthorization()); };
    EXPECT_EQ(status(), PermissionStatus::notDetermined) << "a new user has not been asked";
    // answer stays empty unless the callback runs, and an empty optional equals neither true nor
    // false. So the next check also requires the callback to have run before
    // requestMicrophoneAccess returned.
    std::optional<bool> answer;
    backend->requestMicrophoneAccess([&](bool granted) { answer = granted; });
    EXPECT_EQ(answer, afterAsking == PermissionStatus::granted);
    EXPECT_EQ(status(), afterAsking);
    // Asking records microphoneAskedKey in the standard defaults, whatever the answer.
    EXPECT_TRUE(platform::core::Defaults::standard().boolValue(zeduv::PermissionChecker::microphoneAskedKey));
}
}  // namespace

TEST(DesktopMicrophone, NeverAskedUntilTheQuestionThenAnInputIsGranted) {
    // A null source named zmic gives the server one input, so asking grants.
    expectNeverAskedThen({"module-null-source source_name=zmic"}, PermissionStatus::granted);
}

// No modules besides the socket means no input, so asking denies.
TEST(DesktopMicrophone, NeverAskedUntilTheQuestionThenNoInputIsDenied) { expectNeverAskedThen({}, PermissionStatus::denied); }

// The session is started with its accessibility bus, and the desktop backend then reports trust.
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
    // The session bus address now points at a path that does not exist. It is set after the
    // session started, so the backend finds no bus.
    auto backend = zeduv::PermissionBackend::desktop();
    EXPECT_FALSE(backend->accessibilityTrusted());
    backend->promptForAccessibility();  // nothing answers: still refused, and no hang
    EXPECT_FALSE(backend->accessibilityTrusted());
}

namespace {
class OnboardingOnX11 : public testsupport::DesktopTest {
protected:
    // Order matters: the desktop first, then the main queue, then the resource bundle and the
    // localization built from it, then fresh standard defaults. false means the desktop could not
    // start, and skipReason says why.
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
    // The transcription service may still be loading when a test ends, so this waits up to 10 s
    // for it to finish before delegate is destroyed. delegate goes before languages because the
    // App was given a raw pointer to the store.
    void TearDown() override {
        if (delegate && delegate->transcriptionService())
            pumpUntil([&] { return !delegate->transcriptionService()->state().isLoading(); }, 10000ms);
        delegate.reset();
        languages.reset();
        DesktopTest::TearDown();
    }
    // Reads the size from the X server, so it reflects what the window manager applied. Returns an
    // empty size if the query fails.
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
    // Stubbed environment: no microphone, accessibility trusted, any alert answered with 0, and a
    // single suggested language.
    environment.microphoneAuthorized = [] { return false; };
    environment.accessibilityTrusted = [] { return true; };
    environment.runAlert = [](const App::Alert&) { return 0; };
    environment.languageSuggestions = [](std::size_t) { return std::vector<std::string>{"en"}; };
    languages = std::make_unique<kit::TranscriptionLanguageStore>(platform::core::Defaults::standard(), notifications);
    environment.languages = languages.get();
    // A service name of its own, so any secret stored during the test goes under a test-only
    // entry.
    environment.keychainService = "zeduv.onboarding.x11.test";
    delegate = std::make_unique<App>(environment);
    // With the microphone refused, the assertion that follows expects this call to open onboarding
    // instead of setting the services up.
    delegate->setupServicesOrOnboard();
    ASSERT_NE(delegate->onboardingWindow(), nullptr);
    QWidget* window = delegate->onboardingWindow()->window();
    const Window id = static_cast<Window>(window->winId());
    // Waits until the X server reports the window viewable, so the sizes below are read from a
    // mapped window.
    ASSERT_TRUE(pumpUntil([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(display, id, &a) && a.map_state == IsViewable;
    }));
    EXPECT_EQ(clientSize(id), QSize(780, 560));

    // The window manager is asked for another size: the window keeps its own.
    const std::string resize = "xdotool windowsize " + std::to_string(id) + " 1000 700";
    // xdotool asks the window manager for 1000 by 700. The 500 ms pump, whose predicate never
    // holds, is a plain wait for any resize to land.
    ASSERT_EQ(std::system(resize.c_str()), 0);
    pumpUntil([] { return false; }, 500ms);
    EXPECT_EQ(clientSize(id), QSize(780, 560));
    EXPECT_EQ(window->size(), QSize(780, 560));

    // Alt+F4 closes the focused window (openbox's own binding).
    window->activateWindow();
    // Key events go to the focused window, so activation must land first.
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == window; }));
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L), f4 = XKeysymToKeycode(display, XK_F4);
    // Alt down, F4 pressed and released, then Alt up: held together, this is the chord openbox
    // binds to closing.
    XTestFakeKeyEvent(display, alt, True, 0);
    XTestFakeKeyEvent(display, f4, True, 0);
    XTestFakeKeyEvent(display, f4, False, 0);
    XTestFakeKeyEvent(display, alt, False, 0);
    XFlush(display);
    // Closing the window counts as dismissal: the services get set up and the App drops its
    // onboarding window.
    ASSERT_TRUE(pumpUntil([&] { return delegate->isSetUp(); })) << "the dismissal sets the services up";
    EXPECT_EQ(delegate->onboardingWindow(), nullptr);
}

namespace {
// The application itself, started as a user starts it; its console goes to a file.
class AppProcess {
public:
    // The child gets its own process group, so stop can kill it along with anything it started via
    // -pid. It also gets the given HOME, the xcb platform, and no ZEDUV_ONBOARDING. stdout and
    // stderr both go to the truncated log.
    AppProcess(const std::filesystem::path& home, const std::filesystem::path& log) : log_(log) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            ::unsetenv("ZEDUV_ONBOARDING");
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            // The binary is found under the build directory; _exit(127) ends the child if execl
            // fails.
            const std::string binary = std::string(ZEDUV_BINARY_DIR) + "/Zeduv/zeduv";
            ::execl(binary.c_str(), binary.c_str(), nullptr);
            ::_exit(127);
        }
    }
    ~AppProcess() { stop(); }
    // Sends SIGTERM and polls without blocking for up to 10 s. Past that, the whole group is
    // killed and reaped. Setting pid_ to -1 makes a second stop do nothing, such as the
    // destructor's after an explicit stop.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (!DesktopSession::waitFor([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10000ms)) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    // Rereads the whole log on each call, so says sees output written since the last check.
    std::string console() const {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool says(const std::string& text) const { return console().find(text) != std::string::npos; }

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
};

// The visible top-level windows named "Zeduv" that are as large as the onboarding window.
std::string onboardingWindows() {
    // Collects each visible window titled exactly Zeduv whose geometry is 780x560, one id per
    // line. The result is empty when popen fails or nothing matches.
    std::string ids;
    FILE* p = ::popen("for w in $(xdotool search --onlyvisible --name '^Zeduv$' 2>/dev/null); do "
                      "xdotool getwindowgeometry $w | grep -q 'Geometry: 780x560' && echo $w; done", "r");
    if (!p) return ids;
    char buf[64];
    while (std::fgets(buf, sizeof buf, p)) ids += buf;
    ::pclose(p);
    return ids;
}
}  // namespace

// Two runs on one home. The first shows onboarding and holds the services back until Alt+F4
// dismisses it. The second starts only after the first has stopped, and goes straight to the
// services.
TEST(FirstStart, TheBinaryOpensTheWelcomeOnAFreshHomeAndAfterItsDismissalGoesStraightToTheServices) {
    PrivatePulse pulse({"module-null-source source_name=zmic"});
    if (!pulse.ready()) GTEST_SKIP() << pulse.reason;
    std::string whyNot;
    auto session = DesktopSession::start({.windowManager = true, .accessibility = true}, whyNot);
    if (!session) GTEST_SKIP() << whyNot;
    testsupport::TempDir home;
    // Nothing leaves the machine: the model hub is a closed port on the loopback.
    std::filesystem::create_directories(home.path() / ".config/Zeduv");
    // Written before the first start, so both runs read the loopback endpoint.
    std::ofstream(home.path() / ".config/Zeduv/defaults.json") << R"({"modelHubEndpoint": "http://127.0.0.1:9"})";
    {
        AppProcess first(home.path(), home.path() / "console-first.txt");
        ASSERT_TRUE(DesktopSession::waitFor([&] { return !onboardingWindows().empty(); }, 30000ms))
            << "no onboarding window on a fresh home:\n" << first.console();
        // The console is the evidence: one line says onboarding opened, and the other appears only
        // once the services are set up.
        EXPECT_TRUE(first.says("Opening onboarding"));
        EXPECT_FALSE(first.says("Zeduv - Voice to Text")) << "the services wait for onboarding";
        const std::string ids = onboardingWindows();
        // The first listed id is activated and sent alt+F4, with any held modifiers cleared.
        const std::string close = "xdotool windowactivate --sync " + ids.substr(0, ids.find('\n')) + " key --clearmodifiers alt+F4";
        ASSERT_EQ(std::system(close.c_str()), 0);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return first.says("Zeduv - Voice to Text"); }, 20000ms))
            << "the dismissal sets the services up:\n" << first.console();
        EXPECT_TRUE(onboardingWindows().empty());
        // Stopped inside the block, so the first process has exited before the second starts on
        // the same home.
        first.stop();
    }
    AppProcess next(home.path(), home.path() / "console-next.txt");
    ASSERT_TRUE(DesktopSession::waitFor([&] { return next.says("Zeduv - Voice to Text"); }, 30000ms)) << next.console();
    EXPECT_FALSE(next.says("Opening onboarding")) << next.console();
    EXPECT_TRUE(onboardingWindows().empty());
}

namespace {
class KeyFieldOnX11 : public testsupport::DesktopTest {
protected:
    // Types the text into the focused window one key at a time, as a person does.
    void typeSlowly(const std::string& text) {
        // Only '_' needs a named keysym; for letters and digits, the character's value is its
        // keysym. Uppercase letters and '_' are sent with Shift held, and each key is followed by
        // a 40 ms pause.
        for (char c : text) {
            const KeySym sym = c == '_' ? XK_underscore : static_cast<KeySym>(c);
            const KeyCode code = XKeysymToKeycode(display, sym);
            const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
            const bool shifted = c == '_' || std::isupper(static_cast<unsigned char>(c));
            if (shifted) XTestFakeKeyEvent(display, shift, True, 0);
            XTestFakeKeyEvent(display, code, True, 0);
            XTestFakeKeyEvent(display, code, False, 0);
            if (shifted) XTestFakeKeyEvent(display, shift, False, 0);
            XFlush(display);
            pumpUntil([] { return false; }, 40ms);
        }
    }
    // Presses a, then b if given, and releases them in reverse order, so press(XK_Control_L, XK_v)
    // is Ctrl+V.
    void press(KeySym a, KeySym b = NoSymbol) {
        const KeyCode ca = XKeysymToKeycode(display, a);
        const KeyCode cb = b == NoSymbol ? 0 : XKeysymToKeycode(display, b);
        XTestFakeKeyEvent(display, ca, True, 0);
        if (cb) XTestFakeKeyEvent(display, cb, True, 0);
        if (cb) XTestFakeKeyEvent(display, cb, False, 0);
        XTestFakeKeyEvent(display, ca, False, 0);
        XFlush(display);
    }
};
}  // namespace

TEST_F(KeyFieldOnX11, AKeyTypedCharacterByCharacterIsStoredOnlyWholeAndAPasteAtOnce) {
    if (!startDesktop()) GTEST_SKIP() << skipReason;
    // The same setup as OnboardingOnX11::start, except the standard defaults, which this test
    // leaves untouched.
    zeduv::QtMainQueue::install();
    zeduv::ResourceBundle::overrideForProcess(ZEDUV_BUNDLE_DIR);
    zeduv::Localization::shared().setBundle(zeduv::ResourceBundle(std::filesystem::path(ZEDUV_BUNDLE_DIR)));
    testsupport::FakeProvider provider;  // the cloud's key check, on the loopback
    testsupport::MemoryKeyring keyring;
    const std::string service = zeduv::GroqKeyStore::defaultService;
    // A slow check: a check of a partly typed key would still be pending when typing ends.
    for (int i = 0; i < 3; ++i) provider.add(testsupport::Scripted{200, "{}", std::nullopt, 400ms});

    QWidget window;  // outlives the step, which leaves its view to the window
    // The step stores keys under service, and the test expects to find them in keyring.items under
    // that name.
    zeduv::GroqKeyStepVC step{zeduv::GroqKeyStore(service)};
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(step.view());
    window.resize(620, 420);
    window.show();
    QLineEdit* field = step.keyField()->textField;
    window.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return window.isActiveWindow(); }));
    field->setFocus();
    ASSERT_TRUE(pumpUntil([&] { return field->hasFocus(); }));

    // 27 characters at over 40 ms each: more than a second of typing.
    const std::string typed = "gsk_testkey1234567890abcdef";
    typeSlowly(typed);
    // 600 ms is longer than the 400 ms scripted delay, so a check started while typing would
    // already show in received.
    pumpUntil([] { return false; }, 600ms);
    EXPECT_EQ(field->text().toStdString(), typed);
    EXPECT_TRUE(provider.received().empty()) << "nothing is checked while the key is typed";
    EXPECT_TRUE(keyring.items.empty());
    // Return commits the key. Only then is there a check, exactly one, carrying the whole key as
    // its bearer token, followed by the keyring entry.
    press(XK_Return);
    ASSERT_TRUE(pumpUntil([&] { return step.state() == kit::OnboardingKeyState::accepted; }, 5000ms));
    ASSERT_EQ(provider.received().size(), 1u);
    EXPECT_EQ(provider.received()[0].authorization, "Bearer " + typed);
    EXPECT_EQ(keyring.items[service], typed) << "the whole key, never a part of it";

    // A paste is whole at once: checked and stored without Return.
    const std::string pasted = "gsk_pastedpasted5678";
    field->setFocus();
    // Selecting all makes the paste replace the accepted key rather than extend it.
    field->selectAll();
    QApplication::clipboard()->setText(QString::fromStdString(pasted));
    pumpUntil([] { return false; }, 100ms);
    press(XK_Control_L, XK_v);
    // No Return is pressed; the paste alone triggers the second check.
    ASSERT_TRUE(pumpUntil([&] { return provider.received().size() == 2u; }, 3000ms));
    ASSERT_TRUE(pumpUntil([&] { return step.state() == kit::OnboardingKeyState::accepted; }, 5000ms));
    EXPECT_EQ(keyring.items[service], pasted);
    EXPECT_EQ(provider.received().size(), 2u);
}

namespace {
// Screens and scales too small together for the window's design size with its title bar.
class OnboardingOnSmallScreen : public testsupport::DesktopTest,
                                public ::testing::WithParamInterface<testsupport::ScreenAtScale> {
protected:
    // Like OnboardingOnX11::start, but at the parameter's screen size and scale, and without the
    // hub endpoint override.
    bool start() {
        if (!startDesktopAt(GetParam())) return false;
        zeduv::QtMainQueue::install();
        zeduv::ResourceBundle::overrideForProcess(ZEDUV_BUNDLE_DIR);
        zeduv::Localization::shared().setBundle(zeduv::ResourceBundle(std::filesystem::path(ZEDUV_BUNDLE_DIR)));
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        return true;
    }
    // The controller and its window are destroyed before the desktop they live on is torn down.
    void TearDown() override {
        controller.reset();
        DesktopTest::TearDown();
    }
    std::unique_ptr<zeduv::OnboardingWindowController> controller;
};
}  // namespace

TEST_P(OnboardingOnSmallScreen, OpensWithItsTitleBarAndWholeFrameOnTheScreenAndItsStepsScroll) {
    if (!start()) GTEST_SKIP() << skipReason;
    controller = std::make_unique<zeduv::OnboardingWindowController>(nullptr);
    controller->showOnboarding();
    QWidget* window = controller->window();
    // The window manager's frame must exist before its geometry on the server can be measured.
    ASSERT_TRUE(framed(*window));
    pump(300ms);
    const QRect screen = serverScreen(), frame = serverFrame(*window);
    EXPECT_TRUE(screen.contains(frame)) << GetParam().name << ": frame at " << frame.x() << "," << frame.y() << " "
                                        << frame.width() << "x" << frame.height();
    // As large as the screen lets it be, and never larger than its design size.
    EXPECT_LE(window->height(), zeduv::OnboardingViewController::viewHeight);
    // The frame fills the screen's height, allowing 2 pixels of slack, while the window stays
    // within the design height.
    EXPECT_GE(frame.height(), screen.height() - 2);

    // Every step, and the footer's continue button, within the window (scrolled to if need be).
    auto* host = window->findChild<zeduv::OnboardingViewController*>();
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(scroll, nullptr);
    // Each step is shown in turn and a framed screenshot saved under the parameter's name.
    for (int step = 0; step < static_cast<int>(host->steps().size()); ++step) {
        host->showStep(step, false);
        pump(200ms);
        saveFrameShot(*window, "onboardingx11", std::string("onboarding-") + GetParam().name + "-step" + std::to_string(step));
    }
    scroll->ensureWidgetVisible(host->continueButton(), 0, 0);
    pump(100ms);
    // The button's rect in viewport coordinates must lie inside the visible viewport once scrolled
    // to.
    const QRect button(host->continueButton()->mapTo(scroll->viewport(), QPoint(0, 0)), host->continueButton()->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(button));
}

// Both configurations fall short of the 560-pixel onboarding height: 1080 at scale 2 leaves 540,
// and 768 at 1.5 leaves 512. The name generator uses each case's name as its suffix.
INSTANTIATE_TEST_SUITE_P(Screens, OnboardingOnSmallScreen,
                         ::testing::Values(testsupport::ScreenAtScale{"FullHDAtTwo", "1920x1080x24", "2"},
                                           testsupport::ScreenAtScale{"LaptopAtOneAndAHalf", "1366x768x24", "1.5"}),
                         [](const auto& info) { return std::string(info.param.name); });
