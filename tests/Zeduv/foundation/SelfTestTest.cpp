/*
 * Tests the resource self-test in two ways: AppResources::runSelfTest is called directly on a
 * temporary bundle holding one placeholder per table entry, and the built executable is started
 * with ZEDUV_SELFTEST set while its standard output is read. runSelfTest reports the bundle path,
 * then either one FAIL line naming the missing resources or the result of the localisation check.
 * Version and processor-name formatting are checked at the end.
 */
#include "Zeduv/Foundation/AppResources.h"
#include "Zeduv/Foundation/AppVersion.h"
#include "Zeduv/Foundation/HardwareInfo.h"
#include "platform/core/AtomicFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/wait.h>

using namespace zeduv;

namespace {

struct Run {
    int status;
    std::string output;
};

// Runs the app through the shell with env so the variables apply only to that child; stderr is
// dropped, and a child that did not exit normally reports status -1.
Run runApp(const std::string& env) {
    std::string cmd = "env QT_QPA_PLATFORM=offscreen " + env + " " + std::string(ZEDUV_BINARY_DIR) + "/Zeduv/zeduv 2>/dev/null";
    Run r{-1, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), buf.size(), p)) r.output += buf.data();
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::vector<std::string> selfTest(const std::filesystem::path& bundle, std::function<std::string(const std::string&)> tr,
                                  bool& ok) {
    std::vector<std::string> lines;
    // Collects each reported line in order, while ok receives the overall verdict.
    ok = AppResources::runSelfTest(ResourceBundle(bundle), tr, [&](const std::string& l) { lines.push_back(l); });
    return lines;
}

void fillBundle(const std::filesystem::path& root) {
    for (const auto& [name, ext] : AppResources::selfTestTable()) {
        // Entries of type lproj become language folders and every other entry a one-byte file;
        // only the font sits under Fonts/.
        if (ext == "lproj") std::filesystem::create_directories(root / (name + ".lproj"));
        else ASSERT_TRUE(platform::core::writeFileAtomically(root / (name == "BricolageGrotesque-500" ? "Fonts/" : "") / (name + "." + ext), "x"));
    }
}

}  // namespace

TEST(SelfTest, ReportsEveryMissingResourceInTableOrder) {
    testsupport::TempDir dir;
    fillBundle(dir.path());
    std::filesystem::remove(dir / "formatting-words.json");
    std::filesystem::remove(dir / "GoogleG.png");
    bool ok = true;
    // An identity translator is enough here: with files missing, only two lines come out, so
    // localisation is never reported.
    auto lines = selfTest(dir.path(), [](const std::string& k) { return k; }, ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "resource bundle: " + dir.path().string());
    EXPECT_EQ(lines[1], "FAIL: missing 2 resource(s): GoogleG.png, formatting-words.json");
}

TEST(SelfTest, LocalisationMustResolve) {
    testsupport::TempDir dir;
    fillBundle(dir.path());
    bool ok = true;
    // Returning the key unchanged counts as localisation not resolving.
    auto lines = selfTest(dir.path(), [](const std::string& k) { return k; }, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines.back(), "FAIL: localization did not resolve 'menu.quit'");
    lines = selfTest(dir.path(), [](const std::string&) { return std::string("Quit Zeduv"); }, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(lines.back(), "OK: 9 resources resolved, localization returns 'Quit Zeduv'");
}

TEST(ProcessEntry, SelfTestOfTheBuiltBundleAndDeveloperModes) {
    auto ok = runApp("ZEDUV_SELFTEST=1");
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_NE(ok.output.find("OK: 9 resources resolved, localization returns 'Quit Zeduv'"), std::string::npos) << ok.output;
    // The renderer wins when both are set, and an empty value still counts.
    auto both = runApp("ZEDUV_RENDER= ZEDUV_SELFTEST=1");
    EXPECT_EQ(both.status, 0);
    // The absence of a bundle line means the self-test never ran.
    EXPECT_EQ(both.output.find("resource bundle:"), std::string::npos);
}

TEST(ProcessEntry, MissingResourceFailsTheSelfTest) {
    // A copy of the executable beside a bundle without the cue sound.
    testsupport::TempDir dir;
    // The copied binary uses the bundle beside it, so removing one file from the copy fails the
    // check without touching the build.
    std::filesystem::copy(std::filesystem::path(ZEDUV_BINARY_DIR) / "Zeduv/zeduv", dir / "zeduv");
    std::filesystem::copy(ZEDUV_BUNDLE_DIR, dir / "Davov_Oziro.bundle", std::filesystem::copy_options::recursive);
    std::filesystem::remove(dir / "Davov_Oziro.bundle/recording_start.caf");
    std::string cmd = "env QT_QPA_PLATFORM=offscreen ZEDUV_SELFTEST=1 " + (dir / "zeduv").string() + " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), buf.size(), p)) out += buf.data();
    int st = ::pclose(p);
    // Exit status 1 marks a failed self-test.
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_NE(out.find("FAIL: missing 1 resource(s): recording_start.caf"), std::string::npos) << out;
}

TEST(AppVersion, SystemVersionText) {
    // A .0 patch is dropped, a lone major number gains .0, and empty or non-numeric text gives a
    // dash.
    EXPECT_EQ(AppVersion::formatOsVersion("14.0.0"), "14.0");
    EXPECT_EQ(AppVersion::formatOsVersion("14.2.1"), "14.2.1");
    EXPECT_EQ(AppVersion::formatOsVersion("12"), "12.0");
    EXPECT_EQ(AppVersion::formatOsVersion("24.04"), "24.04");
    EXPECT_EQ(AppVersion::formatOsVersion(""), "—");
    EXPECT_EQ(AppVersion::formatOsVersion("rolling"), "—");
    EXPECT_FALSE(AppVersion::shortVersion().empty());
}

TEST(HardwareInfo, ChipNameFromCpuInfo) {
    // The text after the model name field and its separator is returned; input without that field
    // gives an empty string.
    EXPECT_EQ(HardwareInfo::chipNameFromCpuInfo("processor\t: 0\nmodel name\t: AMD EPYC 7B13\n"), "AMD EPYC 7B13");
    EXPECT_EQ(HardwareInfo::chipNameFromCpuInfo(""), "");
}
