// The design-review renderer as it runs: the built application in a child process per run
// (RenderRun.h). Every target's exact output, its pictures' sizes and sampled colours, the
// same bytes from a second run, the measurement lines, the user's files left alone, and the
// gallery's failures and planted links.
#include "RenderRun.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <regex>

using namespace designreviewtest;

namespace {

// One picture target and everything it must produce: sizes is parallel to files, so sizes[f] is
// the expected pixel size of files[f].
struct Expected {
    std::string target;
    std::vector<std::string> files;
    std::vector<QSize> sizes;  // one per file
};

// Dark comes before light because the wrote lines are compared in order, and the renderer must
// report them in this order.
std::vector<std::string> pair(const std::string& name) { return {name + "-dark.png", name + "-light.png"}; }

// Every target the renderer knows, with its files in the order they are written; the test runs
// each one and compares against this list.
std::vector<Expected> expectedTargets() {
    // Size shared by the window-sized pictures: settings, the lightmac onboarding, and most
    // onboarding steps.
    const QSize window(1560, 1120);
    std::vector<Expected> out = {
        {"sidebar", pair("sidebar"), {{408, 1000}, {408, 1000}}},
        {"settings", pair("settings-general"), {window, window}},
        {"modelphases",
         {"modelphase-downloading-dark.png", "modelphase-downloading-light.png", "modelphase-preparing-dark.png",
          "modelphase-preparing-light.png"},
         std::vector<QSize>(4, QSize(1152, 1040))},
        {"historycard", {"historycard-dark.png"}, {{5138, 452}}},
        {"historychips", {"historychips-dark.png"}, {{1280, 136}}},
        {"historysearch", {"historysearch-dark.png"}, {{1280, 140}}},
        {"historyempty", {"historyempty-dark.png"}, {{1280, 680}}},
        {"tooltip", {"tooltip-dark.png"}, {{1960, 600}}},
        {"onboarding-lightmac", {"onboarding-lightmac.png"}, {window}},
        {"styles",
         {"styles-haskey-dark.png", "styles-haskey-light.png", "styles-haskey-editing-dark.png",
          "styles-haskey-editing-light.png", "styles-nokey-dark.png", "styles-nokey-light.png"},
         std::vector<QSize>(6, QSize(1400, 1000))},
        {"menubar", pair("menubar"), {{1056, 220}, {1056, 220}}},
        {"statusmenu", pair("statusmenu"), {{1240, 1040}, {1240, 1040}}},
        {"settingscards", pair("settingscards"), {{2280, 1240}, {2280, 1240}}},
        {"orb", {"orb-dark.png"}, {{1040, 400}}},
        {"capsule", {"capsule-dark.png"}, {{1120, 480}}},
        {"addword", {"addword-dark.png"}, {{3360, 1920}}},
        {"style-popover", {"style-popover-dark.png"}, {{1600, 840}}},
    };
    // Onboarding has too many files for a literal list, so loops build them: 5 steps, 6 key states
    // and 4 container steps make 15 files.
    Expected onboarding{"onboarding", {}, {}};
    for (const char* step : {"welcome", "ready", "permissions", "model", "language"}) {
        onboarding.files.push_back(std::string("onboarding-") + step + "-dark.png");
        onboarding.sizes.push_back({1560, 880});
    }
    for (const char* state : {"idle", "validating", "accepted", "rejected", "malformed", "unreachable"}) {
        onboarding.files.push_back(std::string("onboarding-key-") + state + "-dark.png");
        onboarding.sizes.push_back(window);
    }
    for (const char* step : {"step1", "step2", "step5", "step6"}) {
        onboarding.files.push_back(std::string("onboarding-container-") + step + "-dark.png");
        onboarding.sizes.push_back(window);
    }
    out.push_back(onboarding);
    return out;
}

// Keeps only the lines that report a written picture, so the measurement lines of historycard and
// tooltip drop out. rfind(prefix, 0) == 0 is a starts-with test.
std::vector<std::string> wroteLines(const RenderRun& run) {
    std::vector<std::string> out;
    for (const auto& line : run.outLines())
        if (line.rfind("[DesignQA] wrote ", 0) == 0) out.push_back(line);
    return out;
}

// The exact line the renderer prints for a picture, with the full path inside the given gallery.
std::string wrote(const fs::path& gallery, const std::string& file) { return "[DesignQA] wrote " + (gallery / file).string(); }

// Parses "#rrggbb" through QColor; rgb() has full alpha, so it compares directly with at() and
// countOf().
QRgb rgb(const char* hex) { return QColor(QString::fromLatin1(hex)).rgb(); }

// The pixel at (x, y) of the picture, opaque colour only.
QRgb at(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xff000000u; }

std::vector<std::string> timeLabelLines(const RenderRun& run) {
    std::vector<std::string> out;
    for (const auto& line : run.outLines())
        if (line.rfind("  time label: ", 0) == 0) out.push_back(line);
    return out;
}

// Counts the pixels in region that have the given colour, ignoring alpha on both sides. Clipping
// to image.rect() first keeps pixel() inside the picture; a region wholly outside gives 0.
int countOf(const QImage& image, QRect region, QRgb colour) {
    int n = 0;
    region &= image.rect();
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) n += (image.pixel(x, y) | 0xff000000u) == (colour | 0xff000000u);
    return n;
}

// The history-card lines: the geometry line and 22 measurement lines (23 in all), then the
// picture.
void checkHistoryCardLines(const RenderRun& run) {
    const auto lines = run.outLines();
    // ASSERT returns from this helper only, not from the test, and prints the whole output when
    // the count is wrong.
    ASSERT_EQ(lines.size(), 24u) << run.out;
    EXPECT_EQ(lines[0],
              "[DesignQA] historycard: live grid geometry cardW=270.0 cardH=186.0 (HistoryWindowController's real "
              "values, not a QA approximation)");
    for (int n = 1; n <= 9; ++n) {
        EXPECT_EQ(lines[std::size_t(2 * n - 1)].rfind("[DesignQA] card " + std::to_string(n) + ": indicators=[", 0), 0u)
            << lines[std::size_t(2 * n - 1)];
        EXPECT_EQ(lines[std::size_t(2 * n)].rfind("  time label: frame.width=", 0), 0u) << lines[std::size_t(2 * n)];
    }
    EXPECT_NE(lines[19].find("card1(audio-bearing) audioToggleHidden=false"), std::string::npos) << lines[19];
    EXPECT_NE(lines[19].find("card6(audio-less) audioToggleHidden=true"), std::string::npos) << lines[19];
    EXPECT_EQ(lines[20].rfind("[DesignQA] check5: card 8", 0), 0u);
    EXPECT_NE(lines[20].find("restyleButton.background==cardControlActive=true"), std::string::npos) << lines[20];
    EXPECT_EQ(lines[21].rfind("[DesignQA] check6: card 9", 0), 0u);
    EXPECT_NE(lines[21].find("overlap=no"), std::string::npos) << lines[21];
    // footerRow must print as {{x, y}, {w, h}}. Only the first pair may be negative.
    EXPECT_TRUE(std::regex_search(lines[21], std::regex(R"(footerRow=\{\{[-0-9.e]+, [-0-9.e]+\}, \{[0-9.e]+, [0-9.e]+\}\})")))
        << lines[21];
    EXPECT_EQ(lines[22].rfind("[DesignQA] Part B fix 1 (card 9 only): footerGap=", 0), 0u);
    EXPECT_EQ(lines[23].rfind("[DesignQA] wrote ", 0), 0u) << "the line count";
}

// Reads the number that follows the key `after`. stod stops at the first character that is not
// part of a number, so "(140.0, 210.0" gives 140. A missing key gives NaN, which compares unequal
// to everything, so a later EXPECT fails.
double number(const std::string& line, const std::string& after) {
    const auto at = line.find(after);
    return at == std::string::npos ? NAN : std::stod(line.substr(at + after.size()));
}

// The tooltip lines: five per case, then the picture; the arrow points at the anchor's middle.
void checkTooltipLines(const RenderRun& run) {
    const auto lines = run.outLines();
    ASSERT_EQ(lines.size(), 16u) << run.out;
    EXPECT_EQ(lines[0], "[DesignQA] tooltip[0] below-centered (cloud indicator):");
    EXPECT_EQ(lines[5], "[DesignQA] tooltip[1] above-clamped (restyle button, near right edge):");
    EXPECT_EQ(lines[10], "[DesignQA] tooltip[2] below-title-only (AI formatted, no style name):");
    for (int c : {0, 2}) {
        // Cases 0 and 2 share an anchor. Its middle is 140 + 24/2 = 152, and the arrow tip must
        // sit exactly there.
        EXPECT_EQ(lines[std::size_t(5 * c + 1)], "    anchor=(140.0, 210.0, 24.0, 24.0) container=(0.0, 0.0, 300.0, 260.0)");
        EXPECT_EQ(lines[std::size_t(5 * c + 4)], "    arrow-tip-x-in-container=152.0 anchor-midX=152.0");
    }
    // In the clamped case (case 1) the anchor middle is 280, but the tip stops 5 short at 275.
    EXPECT_EQ(lines[9], "    arrow-tip-x-in-container=275.0 anchor-midX=280.0");
    for (int c = 0; c < 3; ++c) {
        const std::string& sizes = lines[std::size_t(5 * c + 2)];
        const double plateWidth = number(sizes, "plateSize=(");
        // The height key repeats the width text found between the first '(' and the first ','. For
        // example, "plateSize=(200.0, 40.0)" builds the key "plateSize=(200.0, " and reads 40.
        const double plateHeight = number(sizes, "plateSize=(" + sizes.substr(sizes.find('(') + 1, sizes.find(',') - sizes.find('(') - 1) + ", ");
        const double windowHeight = number(sizes, "windowSize=(" + sizes.substr(sizes.find('(') + 1, sizes.find(',') - sizes.find('(') - 1) + ", ");
        EXPECT_LE(plateWidth, 220.0) << sizes;
        // The window is always 5 taller than its plate, in every case.
        EXPECT_EQ(windowHeight, plateHeight + 5) << sizes;
        if (c == 1) {
            // The clamped plate ends at x 292. A 200-wide plate would therefore start at 92.
            EXPECT_EQ(number(lines[8], "plateOrigin=("), 292 - plateWidth) << lines[8];
        }
    }
    EXPECT_EQ(lines[15].rfind("[DesignQA] wrote ", 0), 0u);
}

// Two full sets of runs share one home; the first set's pictures stay for the checks.
class Renderer : public ::testing::Test {
protected:
    // All galleries and probe paths below live under this one home. defaultsFile and stylesFile
    // are the user's real locations inside home.home().
    ChildHome home;
    fs::path galleryA = home.dir / "galleryA";
    fs::path galleryB = home.dir / "galleryB";
    fs::path defaultsFile = home.home() / ".config/Zeduv/defaults.json";
    fs::path stylesFile = home.home() / ".local/share/Zeduv/styles.json";
};

}  // namespace

TEST_F(Renderer, EveryTargetWritesItsPicturesTheSameWayTwiceAndLeavesTheUsersFilesAlone) {
    // The user's own settings and styles: an interface language and a private custom style.
    fs::create_directories(defaultsFile.parent_path());
    fs::create_directories(stylesFile.parent_path());
    const std::string defaultsText = "{\"appInterfaceLanguage\": \"de\"}";
    const std::string stylesText =
        "{\"version\": 1, \"selectedStyleID\": \"builtin.none\", \"customStyles\": [{\"id\": "
        "\"11111111-2222-4333-8444-555555555555\", \"name\": \"Private\", \"prompt\": \"my secret prompt\", \"allowRewrite\": "
        "true, \"trailing\": \"useGlobal\", \"isBuiltIn\": false}]}";
    { std::ofstream(defaultsFile) << defaultsText; }
    { std::ofstream(stylesFile) << stylesText; }

    const auto targets = expectedTargets();
    std::vector<RenderRun> first, second;
    for (const auto& t : targets) {
        // first[i] and second[i] line up with targets[i]. Each target gets its own subfolder, so
        // runs never share a folder.
        first.push_back({t.target, galleryA / t.target, {}});
        second.push_back({t.target, galleryB / t.target, {}});
    }
    // The history cards at another "now", twice.
    const std::map<std::string, std::string> march = {{"ZEDUV_RENDER_NOW", "2025-03-02"}};
    // Both dated runs get the same ZEDUV_RENDER_NOW, so their bytes must match each other but not
    // the undated run.
    std::vector<RenderRun> dated = {{"historycard", galleryA / "march", march}, {"historycard", galleryB / "march", march}};
    // The pointers are taken only after the vectors are fully filled, because push_back could
    // otherwise move the elements.
    std::vector<RenderRun*> all;
    for (auto& r : first) all.push_back(&r);
    for (auto& r : second) all.push_back(&r);
    for (auto& r : dated) all.push_back(&r);
    runAll(all, home);

    for (std::size_t i = 0; i < targets.size(); ++i) {
        const Expected& t = targets[i];
        SCOPED_TRACE(t.target);
        const RenderRun& run = first[i];
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(second[i].exitCode, 0) << second[i].err;
        std::vector<std::string> expectedLines;
        for (const auto& f : t.files) expectedLines.push_back(wrote(run.gallery, f));
        EXPECT_EQ(wroteLines(run), expectedLines);
        if (t.target != "historycard" && t.target != "tooltip") {
            EXPECT_EQ(run.outLines(), expectedLines);
        }
        for (std::size_t f = 0; f < t.files.size(); ++f) {
            SCOPED_TRACE(t.files[f]);
            const std::string bytes = readAll(run.gallery / t.files[f]);
            // The ASSERT guards substr against files shorter than the 8-byte PNG signature.
            ASSERT_GE(bytes.size(), 8u);
            EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
            // Byte-identical output across separate runs is what makes the gallery comparable
            // between runs.
            EXPECT_EQ(bytes, readAll(second[i].gallery / t.files[f])) << "a second run gives other bytes";
            const QImage image(QString::fromStdString((run.gallery / t.files[f]).string()));
            EXPECT_EQ(image.size(), t.sizes[f]);
            // The PNG must carry no text chunks.
            EXPECT_TRUE(image.textKeys().isEmpty());
        }
    }

    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].target == "historycard") checkHistoryCardLines(first[i]);
        if (targets[i].target == "tooltip") checkTooltipLines(first[i]);
    }

    // The cards' time labels follow the "now" given, and the same "now" gives the same bytes.
    {
        const auto undated = std::find_if(targets.begin(), targets.end(), [](const Expected& t) { return t.target == "historycard"; });
        // first is parallel to targets, so the iterator's distance from begin() gives the matching
        // run.
        const RenderRun& usual = first[std::size_t(undated - targets.begin())];
        for (const RenderRun& run : dated) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(wroteLines(run), std::vector<std::string>{wrote(run.gallery, "historycard-dark.png")});
        }
        const std::string marchBytes = readAll(dated[0].gallery / "historycard-dark.png");
        EXPECT_EQ(marchBytes, readAll(dated[1].gallery / "historycard-dark.png"));
        // A different "now" must change the picture, not just the printed labels.
        EXPECT_NE(marchBytes, readAll(usual.gallery / "historycard-dark.png"));
        EXPECT_EQ(timeLabelLines(dated[0]).size(), 9u) << dated[0].out;
        EXPECT_NE(timeLabelLines(dated[0]), timeLabelLines(usual));
    }

    // The user's files are as they were, and nothing else of theirs was made.
    EXPECT_EQ(readAll(defaultsFile), defaultsText);
    EXPECT_EQ(readAll(stylesFile), stylesText);
    // Walks the whole home; any other defaults.json or styles.json anywhere fails the test.
    for (const auto& entry : fs::recursive_directory_iterator(home.home())) {
        const std::string name = entry.path().filename().string();
        if (entry.path() == defaultsFile || entry.path() == stylesFile) continue;
        EXPECT_NE(name, "defaults.json") << entry.path();
        EXPECT_NE(name, "styles.json") << entry.path();
    }

    // Sampled colours, away from any view's edge.
    auto picture = [&](const std::string& target, const std::string& file) {
        return QImage(QString::fromStdString((galleryA / target / file).string()));
    };
    // Each sample point sits well inside its picture, away from any view's edge.
    EXPECT_EQ(at(picture("sidebar", "sidebar-dark.png"), 20, 980), rgb("#171432"));
    EXPECT_EQ(at(picture("sidebar", "sidebar-light.png"), 20, 980), rgb("#f7f5ff"));
    EXPECT_EQ(at(picture("historycard", "historycard-dark.png"), 596, 200), rgb("#171432"));
    EXPECT_EQ(at(picture("historychips", "historychips-dark.png"), 1260, 60), rgb("#171432"));
    EXPECT_EQ(at(picture("historysearch", "historysearch-dark.png"), 100, 70), rgb("#171432"));
    EXPECT_EQ(at(picture("historyempty", "historyempty-dark.png"), 20, 20), rgb("#171432"));
    EXPECT_EQ(at(picture("orb", "orb-dark.png"), 1000, 20), rgb("#14122b"));
    EXPECT_EQ(at(picture("capsule", "capsule-dark.png"), 1100, 460), rgb("#14122b"));
    EXPECT_EQ(at(picture("addword", "addword-dark.png"), 840, 960), rgb("#14122b"));
    EXPECT_EQ(at(picture("style-popover", "style-popover-dark.png"), 1580, 820), rgb("#14122b"));
    // Each style card starts 20 points below the canvas top: canvas above, the card below.
    const QImage popovers = picture("style-popover", "style-popover-dark.png");
    for (int x : {300, 800, 1300}) {
        SCOPED_TRACE(x);
        const QRect above(x - 4, 0, 9, 38), inside(x - 4, 44, 9, 10);
        EXPECT_EQ(countOf(popovers, above, rgb("#14122b")), above.width() * above.height());
        EXPECT_EQ(countOf(popovers, inside, rgb("#14122b")), 0);
    }
    EXPECT_EQ(at(picture("tooltip", "tooltip-dark.png"), 80, 520), rgb("#211d45"));
    const QImage darkBar = picture("menubar", "menubar-dark.png");
    const QImage lightBar = picture("menubar", "menubar-light.png");
    EXPECT_EQ(at(darkBar, 10, 10), rgb("#1c1a38"));
    EXPECT_EQ(at(lightBar, 10, 10), rgb("#e9e6f4"));
    // The ready icon (the first, 66 points square at x 24, y 22) in the bar's template colour.
    const QRect readyIcon(48, 44, 132, 132);
    // More than 40 pixels of the template colour must appear inside the icon's square, in each
    // theme.
    EXPECT_GT(countOf(darkBar, readyIcon, rgb("#e9e4ff")), 40);
    EXPECT_GT(countOf(lightBar, readyIcon, rgb("#241f4a")), 40);
}

// Each entry in runs is checked by its index below, so the order of the list is fixed.
TEST_F(Renderer, NamesSectionsFailuresAndTheFolder) {
    // A regular file where the gallery should be; a planted link under a picture's name.
    const fs::path notAFolder = home.dir / "not-a-folder";
    { std::ofstream(notAFolder) << "x"; }
    // A link named like the first sidebar picture points at a file outside the gallery.
    const fs::path linked = home.dir / "linked";
    const fs::path victim = home.dir / "victim.txt";
    fs::create_directories(linked);
    { std::ofstream(victim) << "keep me"; }
    fs::create_symlink(victim, linked / "sidebar-dark.png");

    // Runs 0–3 are unknown or silent targets; 4–5 are sections; 6–7 are bad folders; 8 uses the
    // default folder; 9–11 cover user files and the environment. The two planted runs are appended
    // as 12 and 13.
    std::vector<RenderRun> runs = {
        {"Sidebar", galleryA / "unknown", {}},
        {"", galleryA / "empty", {}},
        {"orbloading", galleryA / "orbloading", {}},
        {"Statusmenu", galleryA / "statusmenu", {}},  // names are exact
        {"settings", galleryA / "vocabulary", {{"ZEDUV_SECTION", "vocabulary"}}},
        {"settings", galleryA / "Vocabulary", {{"ZEDUV_SECTION", "Vocabulary"}}},
        {"sidebar", notAFolder, {}},
        {"sidebar", linked, {}},
        {"sidebar", {}, {}},
        {"historycard", galleryA / "no-settings", {}},
        // Without a runtime folder Qt warns while the application is made: the warning goes
        // to standard error with the rest of the log.
        {"sidebar", galleryA / "no-runtime", {{"XDG_RUNTIME_DIR", ""}}},
        // A user without a styles file.
        {"styles", galleryA / "styles", {}},
    };
    // The private folder that is no longer private: a link planted in its place, and a
    // folder others may write to. Nothing goes into either.
    struct Planted {
        fs::path runtime;
        RenderRun* run;
    };
    const fs::path elsewhere = home.dir / "elsewhere";
    fs::create_directories(elsewhere);
    // One runtime folder where the gallery will be a link, and one where the gallery is
    // world-writable.
    std::vector<Planted> planted = {{home.dir / "run-linked", nullptr}, {home.dir / "run-open", nullptr}};
    for (const Planted& p : planted) {
        // Runtime and runtime/zeduv are given mode 0700, so only the gallery itself is out of
        // place.
        fs::create_directories(p.runtime / "zeduv");
        ::chmod(p.runtime.c_str(), 0700);
        ::chmod((p.runtime / "zeduv").c_str(), 0700);
        // No gallery is named, so the renderer must choose its private folder under this runtime
        // folder.
        runs.push_back({"sidebar", {}, {{"XDG_RUNTIME_DIR", p.runtime.string()}}});
    }
    fs::create_directory_symlink(elsewhere, planted[0].runtime / "zeduv" / "gallery");
    fs::create_directories(planted[1].runtime / "zeduv" / "gallery");
    ::chmod((planted[1].runtime / "zeduv" / "gallery").c_str(), 0777);
    // These pointers are taken only after the last push_back, because growing runs may move its
    // elements.
    planted[0].run = &runs[runs.size() - 2];
    planted[1].run = &runs[runs.size() - 1];
    std::vector<RenderRun*> all;
    for (auto& r : runs) all.push_back(&r);
    runAll(all, home);

    // Names are matched exactly, so "Sidebar" and the empty name are both unknown. This is
    // reported on standard output with exit code 0.
    EXPECT_EQ(runs[0].out, "[DesignQA] unknown target Sidebar\n");
    EXPECT_EQ(runs[1].out, "[DesignQA] unknown target \n");
    for (int i : {0, 1, 2, 3}) {
        SCOPED_TRACE(runs[std::size_t(i)].target);
        EXPECT_EQ(runs[std::size_t(i)].exitCode, 0) << runs[std::size_t(i)].err;
        EXPECT_FALSE(fs::exists(runs[std::size_t(i)].gallery)) << "no picture, no folder";
    }
    // orbloading exits 0 and prints nothing.
    EXPECT_EQ(runs[2].out, "");
    EXPECT_EQ(runs[3].out, "[DesignQA] unknown target Statusmenu\n");

    EXPECT_EQ(runs[4].exitCode, 0) << runs[4].err;
    EXPECT_EQ(runs[4].outLines(), (std::vector<std::string>{wrote(runs[4].gallery, "settings-vocabulary-dark.png"),
                                                            wrote(runs[4].gallery, "settings-vocabulary-light.png")}));
    EXPECT_EQ(runs[5].outLines(), (std::vector<std::string>{wrote(runs[5].gallery, "settings-general-dark.png"),
                                                            wrote(runs[5].gallery, "settings-general-light.png")}));

    // Nothing written is never reported as written.
    EXPECT_EQ(runs[6].exitCode, 1);
    EXPECT_EQ(runs[6].out, "");
    for (const char* name : {"sidebar-dark.png", "sidebar-light.png"})
        EXPECT_NE(runs[6].err.find("[DesignQA] failed to write " + (notAFolder / name).string() + ": "), std::string::npos)
            << runs[6].err;

    // The planted link is replaced by the picture; what it pointed at is untouched.
    EXPECT_EQ(runs[7].exitCode, 0) << runs[7].err;
    // The link is replaced rather than followed, so victim.txt keeps its content.
    EXPECT_EQ(readAll(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(linked / "sidebar-dark.png"));
    EXPECT_EQ(readAll(linked / "sidebar-dark.png").substr(0, 4), "\x89PNG");

    // Without a folder named: a private one in the user's runtime folder.
    const fs::path privateGallery = home.runtime() / "zeduv" / "gallery";
    EXPECT_EQ(runs[8].exitCode, 0) << runs[8].err;
    EXPECT_EQ(runs[8].outLines(), (std::vector<std::string>{wrote(privateGallery, "sidebar-dark.png"),
                                                            wrote(privateGallery, "sidebar-light.png")}));
    struct stat info {};
    ASSERT_EQ(::stat(privateGallery.c_str(), &info), 0);
    // Only the owner may read, write or enter the gallery.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A user without settings still has none, after the card whose language is switched too.
    EXPECT_EQ(runs[9].exitCode, 0) << runs[9].err;
    // This test writes no defaults file, so its absence shows the historycard run did not create
    // one.
    EXPECT_FALSE(fs::exists(defaultsFile));

    // An empty XDG_RUNTIME_DIR only adds a warning; the pictures are still written and reported.
    EXPECT_EQ(runs[10].exitCode, 0) << runs[10].err;
    EXPECT_EQ(runs[10].outLines(), (std::vector<std::string>{wrote(runs[10].gallery, "sidebar-dark.png"),
                                                             wrote(runs[10].gallery, "sidebar-light.png")}));

    // No run made a settings or styles file of the user's, the styles pictures included.
    EXPECT_EQ(runs[11].exitCode, 0) << runs[11].err;
    // With no styles file present, the styles target still writes all six pictures.
    EXPECT_EQ(wroteLines(runs[11]).size(), 6u) << runs[11].out;
    for (const auto& entry : fs::recursive_directory_iterator(home.home())) {
        EXPECT_NE(entry.path().filename().string(), "defaults.json") << entry.path();
        EXPECT_NE(entry.path().filename().string(), "styles.json") << entry.path();
    }

    for (const Planted& p : planted) {
        SCOPED_TRACE(p.runtime);
        const fs::path gallery = p.runtime / "zeduv" / "gallery";
        // Both planted galleries are refused with exit 1 and failure lines on standard error.
        EXPECT_EQ(p.run->exitCode, 1) << p.run->err;
        EXPECT_EQ(p.run->out, "");
        for (const char* name : {"sidebar-dark.png", "sidebar-light.png"})
            EXPECT_NE(p.run->err.find("[DesignQA] failed to write " + (gallery / name).string() + ": "), std::string::npos)
                << p.run->err;
        // fs::is_empty follows the link, so for run 12 this checks that nothing reached
        // "elsewhere".
        EXPECT_TRUE(fs::is_empty(gallery));
    }
    // The planted link must still be a link and must not have been replaced by a folder.
    EXPECT_TRUE(fs::is_symlink(planted[0].runtime / "zeduv" / "gallery"));
}
