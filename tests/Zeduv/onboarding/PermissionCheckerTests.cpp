/*
 * Checks how the permission checker turns backend answers into permission states, when its
 * microphone request completes, and in what order it opens the settings pages. These checks run
 * against the fake backend, which the fixture installs when built and removes when destroyed. Two
 * tests check which desktop settings panel command is chosen for a desktop name and the installed
 * programs; one of them drives the real desktop backend with a capturing launcher. The last test
 * checks the onboarding progress fraction.
 */
#include "OnboardingTestSupport.h"

#include "Zeduv/Onboarding/PermissionChecker.h"
#include "kit/OnboardingProgress.h"
#include "platform/core/Dispatch.h"
#include "platform/desktop/Permissions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <thread>

using namespace zeduv;
using onboardingtest::FakePermissionBackend;
namespace desktop = platform::desktop::Permissions;

namespace {
class PermissionChecks : public ::testing::Test {
protected:
    onboardingtest::ProcessReady ready_;
    void SetUp() override { onboardingtest::prepareProcess(); }
    // The fake is a member, so it stays installed for the whole test and is removed when the
    // fixture is destroyed.
    FakePermissionBackend fake;
};
}  // namespace

// Backend values 0 to 3 map to not determined, denied, denied and granted. The test runs each of
// these four values through microphoneStatus.
TEST_F(PermissionChecks, MicrophoneValuesMapToTheThreeStates) {
    const struct {
        int platform;
        PermissionStatus status;
    } cases[] = {{0, PermissionStatus::notDetermined},
                 {1, PermissionStatus::denied},  // restricted is refused, not "never asked"
                 {2, PermissionStatus::denied},
                 {3, PermissionStatus::granted}};
    for (const auto& c : cases) {
        fake.microphone = c.platform;
        EXPECT_EQ(PermissionChecker::microphoneStatus(), c.status) << c.platform;
    }
}

// The two answers differ only because the fake changed between the calls, so the status must be
// read anew each time rather than kept.
TEST_F(PermissionChecks, AccessibilityIsGrantedOrDeniedAndReadAnewEachTime) {
    fake.trusted = false;
    EXPECT_EQ(PermissionChecker::accessibilityStatus(), PermissionStatus::denied);
    fake.trusted = true;  // switched on in the desktop's settings meanwhile
    EXPECT_EQ(PermissionChecker::accessibilityStatus(), PermissionStatus::granted);
}

TEST_F(PermissionChecks, BothGrantedOnlyWhenBothAre) {
    fake.microphone = 3;
    fake.trusted = true;
    EXPECT_TRUE(PermissionChecker::bothGranted());
    fake.microphone = 0;
    EXPECT_FALSE(PermissionChecker::bothGranted());
    fake.microphone = 3;
    fake.trusted = false;
    EXPECT_FALSE(PermissionChecker::bothGranted());
}

// For a refusal (2) and a grant (3), the fake answers on another thread. The completion must not
// run inside the call, and must run on this thread once the main queue is drained. Afterwards,
// microphoneStatus must match the answer.
TEST_F(PermissionChecks, RequestCompletesAfterReturningOnTheMainThread) {
    for (int state : {2, 3}) {
        fake.microphone = state;
        std::optional<bool> granted;
        std::thread::id thread;
        PermissionChecker::requestMicrophoneAccess([&](bool g) {
            granted = g;
            thread = std::this_thread::get_id();
        });
        EXPECT_FALSE(granted) << "the completion never runs before the request returns";
        // Draining the main queue is what runs the completion; without it, granted would stay
        // empty and the ASSERT would fail.
        platform::core::Dispatch::main().drain();
        ASSERT_TRUE(granted);
        EXPECT_EQ(*granted, state == 3);
        EXPECT_EQ(thread, std::this_thread::get_id());
        EXPECT_EQ(PermissionChecker::microphoneStatus(), state == 3 ? PermissionStatus::granted : PermissionStatus::denied);
    }
}

// When not trusted, a prompt comes before the accessibility page. When trusted, only the page
// opens. The microphone settings open only their own page.
TEST_F(PermissionChecks, AccessibilityPagePromptsFirstOnlyWhenNotTrusted) {
    fake.trusted = false;
    PermissionChecker::openAccessibilitySettings();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"prompt", "accessibilityPage"}));
    fake.calls.clear();
    fake.trusted = true;
    PermissionChecker::openAccessibilitySettings();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"accessibilityPage"}));
    fake.calls.clear();
    PermissionChecker::openMicrophoneSettings();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"microphonePage"}));
}

// The predicate says whether a program is installed: all answers yes to every program, none
// answers no. GNOME, including the ubuntu:GNOME form, and KDE get their panel commands. A missing
// program, an unknown desktop or an empty name gives nullopt.
TEST(DesktopPanels, TheDesktopsOwnPanelWhenItsProgramIsInstalled) {
    auto all = [](const std::string&) { return true; };
    auto none = [](const std::string&) { return false; };
    using P = desktop::Panel;
    const desktop::PanelCommand gnomeAccess{"gnome-control-center", {"universal-access"}};
    EXPECT_EQ(desktop::panelCommand(P::accessibility, "ubuntu:GNOME", all), gnomeAccess);
    EXPECT_EQ(desktop::panelCommand(P::sound, "GNOME", all), (desktop::PanelCommand{"gnome-control-center", {"sound"}}));
    EXPECT_EQ(desktop::panelCommand(P::accessibility, "KDE", all), (desktop::PanelCommand{"systemsettings", {"kcm_access"}}));
    EXPECT_EQ(desktop::panelCommand(P::sound, "KDE", all), (desktop::PanelCommand{"systemsettings", {"kcm_pulseaudio"}}));
    EXPECT_EQ(desktop::panelCommand(P::accessibility, "GNOME", none), std::nullopt) << "not installed: nothing";
    EXPECT_EQ(desktop::panelCommand(P::accessibility, "XFCE", all), std::nullopt);
    EXPECT_EQ(desktop::panelCommand(P::sound, "", all), std::nullopt);
}

TEST(DesktopPanels, OnGnomeTheLauncherGetsTheUniversalAccessPanel) {
    onboardingtest::prepareProcess();
    // A stand-in program on PATH, so the session looks like GNOME with its Settings.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile program(bin.filePath("gnome-control-center"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexit 0\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // PATH and XDG_CURRENT_DESKTOP are saved so they can be restored after the calls. A desktop
    // variable that was unset is unset again rather than set to empty.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* oldDesktop = std::getenv("XDG_CURRENT_DESKTOP");
    const std::string savedDesktop = oldDesktop ? oldDesktop : "";
    ::setenv("PATH", bin.path().toStdString().c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);

    std::vector<desktop::PanelCommand> launched;
    // The launcher hook records each command and reports success instead of starting a program. It
    // is cleared before the assertions, so a failing ASSERT cannot leave it set for later tests.
    desktop::panelLauncher = [&](const desktop::PanelCommand& c) {
        launched.push_back(c);
        return true;
    };
    PermissionBackend::desktop()->openAccessibilityPage();
    PermissionBackend::desktop()->openMicrophonePage();
    desktop::panelLauncher = nullptr;
    ::setenv("PATH", oldPath.c_str(), 1);
    if (oldDesktop) ::setenv("XDG_CURRENT_DESKTOP", savedDesktop.c_str(), 1);
    else ::unsetenv("XDG_CURRENT_DESKTOP");

    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], (desktop::PanelCommand{"gnome-control-center", {"universal-access"}}));
    EXPECT_EQ(launched[1], (desktop::PanelCommand{"gnome-control-center", {"sound"}}));
}

// fraction is (index + 1) / count, with the index clamped into 0..count-1. For a count of 6, index
// 0 gives 1/6, 5 and 9 give 1.0, and -3 gives 1/6. A count of zero or less gives 0.
TEST(OnboardingProgressFraction, ClampedIndexPlusOneOverTheCount) {
    using kit::OnboardingProgress::fraction;
    EXPECT_DOUBLE_EQ(fraction(0, 6), 1.0 / 6);
    EXPECT_DOUBLE_EQ(fraction(5, 6), 1.0);
    EXPECT_DOUBLE_EQ(fraction(9, 6), 1.0);
    EXPECT_DOUBLE_EQ(fraction(-3, 6), 1.0 / 6);
    EXPECT_DOUBLE_EQ(fraction(2, 0), 0.0);
    EXPECT_DOUBLE_EQ(fraction(2, -1), 0.0);
}
