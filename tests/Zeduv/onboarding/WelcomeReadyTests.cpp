/*
 * Checks the welcome and ready onboarding steps and the helpers behind them: display names for
 * hotkeys, the key cap chosen from a stored key code, how a subtitle template splits around its
 * placeholders, how the headline is broken into lines and sized, and the ready step's timed
 * entrance. SetUp gives each test a fresh in-memory defaults store, and storeKey writes the
 * push-to-talk code into it. Every test that stores a key does so before it builds the step it
 * checks. Two tests place a step in a StepFrame and save the result as a PNG.
 */
#include "OnboardingTestSupport.h"

#include "Zeduv/Dictation/HotkeyManager.h"
#include "Zeduv/Dictation/KeyNames.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Onboarding/HeadlineLayout.h"
#include "Zeduv/Onboarding/HeadlineView.h"
#include "Zeduv/Onboarding/OnboardingKeyCaps.h"
#include "Zeduv/Onboarding/ReadyStepVC.h"
#include "Zeduv/Onboarding/WelcomeStepVC.h"
#include "support/AnimationDriver.h"
#include "support/RenderPng.h"

#include <gtest/gtest.h>

using namespace zeduv;
using onboardingtest::Lq;

namespace {
class WelcomeAndReady : public ::testing::Test {
protected:
    // Members are built in declaration order, so ready_ exists before SetUp runs and is destroyed
    // after defaults at teardown.
    onboardingtest::ProcessReady ready_;
    void SetUp() override {
        onboardingtest::prepareProcess();
        // A new store for each test, so a key stored by one test is never seen by the next.
        defaults = platform::core::Defaults::inMemory();
    }
    // The stored value is what the steps turn into a cap. For example, 55 becomes Left Super and
    // 61 becomes Right Alt, as the tests below expect.
    void storeKey(std::int64_t code) { defaults->setInteger(HotkeyManager::recordingHotkeyKeyCodeKey, code); }
    std::unique_ptr<platform::core::Defaults> defaults;
};

// Turns a braced list of segments into a HeadlineLine, so expected lines can be written inline and
// compared with the layout's own.
HeadlineLine line(std::initializer_list<HeadlineSegment> segments) { return segments; }
}  // namespace

// Codes map to side-specific names: 62 is Right Ctrl and 58 is Left Alt. Chords join modifiers
// with + in the order given and capitalise the key, so "h" shows as H and "space" as Space. The
// history hotkey reads the same as the Super+Shift+h chord.
TEST_F(WelcomeAndReady, KeysAreNamedAsLinuxUsersReadThem) {
    using M = KeyNames::Modifier;
    const struct {
        std::string shown, expected;
    } keys[] = {
        {KeyNames::pushToTalk(62), "Right Ctrl"},
        {KeyNames::pushToTalk(58), "Left Alt"},
        {KeyNames::chord({M::super, M::shift}, "h"), "Super+Shift+H"},
        {KeyNames::chord({M::control, M::alt}, "space"), "Ctrl+Alt+Space"},
        {KeyNames::historyHotKey(), "Super+Shift+H"},
    };
    for (const auto& k : keys) EXPECT_EQ(k.shown, k.expected);
}

// Each of the eight modifier codes names its own key. Anything else falls back to Right Ctrl:
// nothing stored, zero, a negative, a code far out of range, or a non-modifier such as 12. Code 63
// is the exception and is shown as Fn/Globe.
TEST_F(WelcomeAndReady, TheKeyCapIsTheKeyReallyWatched) {
    const struct {
        std::optional<std::int64_t> stored;
        const char* cap;
    } cases[] = {{55, "Left Super"}, {54, "Right Super"}, {56, "Left Shift"}, {60, "Right Shift"}, {61, "Right Alt"},
                 {58, "Left Alt"},   {59, "Left Ctrl"},   {62, "Right Ctrl"},
                 {std::nullopt, "Right Ctrl"},  // nothing stored: the default key
                 {0, "Right Ctrl"},  {-4, "Right Ctrl"},  {70000, "Right Ctrl"}, {12, "Right Ctrl"},
                 {63, "Fn/Globe"}};  // Fn/Globe stored: it is what is stored (and cannot be watched)
    for (const auto& c : cases) {
        // A fresh store per case, so the nothing-stored case really holds no value and no earlier
        // case leaks in.
        auto d = platform::core::Defaults::inMemory();
        if (c.stored) d->setInteger(HotkeyManager::recordingHotkeyKeyCodeKey, *c.stored);
        // The streamed code identifies the failing case, with -999 marking the one where nothing
        // is stored.
        EXPECT_EQ(WelcomeStepVC::hotkeyCapName(*d).toStdString(), c.cap) << (c.stored ? *c.stored : -999);
        // Caps use words only: none of these four modifier symbols may appear anywhere in the
        // name.
        for (const char* glyph : {"⌃", "⇧", "⌥", "⌘"})
            EXPECT_EQ(WelcomeStepVC::hotkeyCapName(*d).toStdString().find(glyph), std::string::npos);
    }
}

// Each %@ becomes a cap part, and the text between placeholders is trimmed. Pieces that are empty
// or only whitespace are dropped, including the empty piece after a trailing %@. So a template of
// just %@ yields the single cap part.
TEST_F(WelcomeAndReady, SubtitleSplitsAtEveryPlaceholder) {
    using Part = WelcomeStepVC::SubtitlePart;
    const QString cap = QStringLiteral("Right Ctrl");
    EXPECT_EQ(WelcomeStepVC::subtitleParts(QStringLiteral("Hold %@ and %@ twice"), cap),
              (std::vector<Part>{{"Hold", false}, {cap, true}, {"and", false}, {cap, true}, {"twice", false}}));
    EXPECT_EQ(WelcomeStepVC::subtitleParts(QStringLiteral("Hold %@ \t %@"), cap),
              (std::vector<Part>{{"Hold", false}, {cap, true}, {cap, true}}))
        << "a blank piece keeps its cap";
    EXPECT_EQ(WelcomeStepVC::subtitleParts(QStringLiteral("No key here"), cap), (std::vector<Part>{{"No key here", false}}));
    EXPECT_EQ(WelcomeStepVC::subtitleParts(QStringLiteral("%@"), cap), (std::vector<Part>{{cap, true}}));
}

// At width 688 the plain and accent parts share the second line at 46, the largest size. The plain
// segment keeps its trailing space, and the advance is at least 0.98 × 46 = 45.08.
TEST_F(WelcomeAndReady, HeadlineFitsTwoLinesAtTheLargestSizeWhenItCan) {
    const auto layout = HeadlineLayout::compute("Speak", "and it", "types", false, 688);
    EXPECT_EQ(layout.size, 46);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(layout.lines[1], line({{"and it ", false}, {"types", true}}));
    EXPECT_GE(layout.advance, 0.98 * 46);
}

TEST_F(WelcomeAndReady, HeadlineGivesTheAccentItsOwnLineWhenTheSecondIsTooWide) {
    const QString plain = QStringLiteral("a second part that is rather long");
    const QString accent = QStringLiteral("and an accent");
    // combined is the whole second line, both parts together at 46; alone is the wider of the two
    // parts measured by itself.
    const double combined = HeadlineLayout::width(line({{plain + " ", false}, {accent, true}}), 46);
    const double alone = std::max(HeadlineLayout::width(line({{plain, false}}), 46), HeadlineLayout::width(line({{accent, true}}), 46));
    const double width = (combined + alone) / 2;  // fits alone, not combined, at 46
    const auto layout = HeadlineLayout::compute("First", plain, accent, false, width);
    // At 46 the accent must stand alone as the third line; any other size is checked by the width
    // of the last line instead.
    if (layout.size == 46) {
        ASSERT_EQ(layout.lines.size(), 3u);
        EXPECT_EQ(layout.lines[2], line({{accent, true}}));
    } else {
        // Three lines were too tall at 46: a smaller size where the combined line fits.
        EXPECT_LE(HeadlineLayout::width(layout.lines.back(), layout.size), width);
    }
    const auto tiny = HeadlineLayout::compute("First", plain, accent, false, 20);
    EXPECT_EQ(tiny.size, 26) << "the smallest size is taken even when a line is still too wide";
}

TEST_F(WelcomeAndReady, HeadlineSpecialCases) {
    // The fourth argument is the right-to-left flag, here taken from containsRightToLeft on the
    // first part. With it set the headline has three lines at 688, where the Latin headline above
    // took two.
    const auto rtl = HeadlineLayout::compute(QString::fromUtf8("שלום"), "a", "b", HeadlineLayout::containsRightToLeft(QString::fromUtf8("שלום")), 688);
    EXPECT_EQ(rtl.lines.size(), 3u) << "right to left always splits";
    // With the flag set but an empty plain part there is no middle line, which leaves two lines.
    const auto rtlNoPlain = HeadlineLayout::compute(QString::fromUtf8("مرحبا"), "", "b", true, 688);
    EXPECT_EQ(rtlNoPlain.lines.size(), 2u);
    // Unlike "and it " in the Latin case, the plain segment here ends without an added space.
    const auto cjk = HeadlineLayout::compute(QString::fromUtf8("声で"), QString::fromUtf8("話す、"), QString::fromUtf8("書く"), false, 688);
    ASSERT_EQ(cjk.lines.size(), 2u);
    EXPECT_EQ(cjk.lines[1][0].text, QString::fromUtf8("話す、")) << "U+3001 joins without a space";
    // Even at width 10, an empty plain part leaves the accent alone on the second line.
    const auto noPlain = HeadlineLayout::compute("One", "", "accent", false, 10);
    ASSERT_EQ(noPlain.lines.size(), 2u);
    EXPECT_EQ(noPlain.lines[1], line({{"accent", true}}));
    // The results work out to 112 by 120 pixels per unit of scale. Scale 2 gives 224 by 240, scale
    // 0 falls back to 2, and 9 is capped at 4, giving 448 by 480.
    EXPECT_EQ(HeadlineView::maskPixelSize(100, 120, 2), QSize(224, 240));
    EXPECT_EQ(HeadlineView::maskPixelSize(100, 120, 0), QSize(224, 240)) << "no usable scale: 2";
    EXPECT_EQ(HeadlineView::maskPixelSize(100, 120, 9), QSize(448, 480)) << "at most 4";
}

// Before any layout, sizeHint's height is the headline's height computed for the default width
// 688. After a show at width 300, the view caches a layout for that width.
TEST_F(WelcomeAndReady, HeadlineHeightBeforeLayoutIsForTheDefaultWidth) {
    HeadlineView view("Your voice,", "typed where", "you work.");
    EXPECT_FALSE(view.cachedLayout());
    EXPECT_EQ(view.sizeHint().height(),
              static_cast<int>(HeadlineLayout::compute("Your voice,", "typed where", "you work.", false, 688).height()));
    view.resize(300, view.heightForWidth(300));
    view.show();  // the layout pass
    ASSERT_TRUE(view.cachedLayout());
    EXPECT_EQ(view.laidOutWidth(), 300);
}

// Stored code 55 becomes the single cap Left Super. The step can continue at once and shows the
// localized footer hint.
TEST_F(WelcomeAndReady, WelcomeStepShowsTheWatchedKeyAndAHint) {
    storeKey(55);
    WelcomeStepVC step(defaults.get());
    step.view()->resize(780, 460);
    EXPECT_TRUE(step.canContinue());
    EXPECT_EQ(step.footerHint(), Lq("onboarding.welcome.footer.hint"));
    EXPECT_EQ(step.keyCapTexts(), (std::vector<QString>{QStringLiteral("Left Super")}));
    onboardingtest::StepFrame window(new QWidget);
    window.resize(780, 560);
    step.view()->setParent(&window);
    Appearance::setChoice(step.view(), Appearance::Choice::dark);
    // The view sits 47 pixels below the frame's top, so the glow rect is in view coordinates. Its
    // centre x is 0.26 × 780 = 202.8 and its centre y is -47, the frame's top edge. That gives a
    // 1040 by 480 rect at (-317.2, -287).
    step.view()->setGeometry(0, 47, 780, 460);
    window.show();
    QCoreApplication::processEvents();
    window.grab();
    EXPECT_EQ(step.glowRect(), QRectF(0.26 * 780 - 520, -47 - 240, 1040, 480)) << "centred on the window's top edge";
    testsupport::renderPng(window, "onboarding", "welcome");
    // window is declared after step, so it is destroyed first and would delete its children.
    // Detaching stops window from deleting the view.
    step.view()->setParent(nullptr);
}

TEST_F(WelcomeAndReady, ReadyRowsShowTheWatchedKey) {
    // With no stored key, the first row's cap is the default Right Ctrl; the other three rows are
    // fixed Super+Shift chords.
    const auto rows = OnboardingKeyCaps::readyRows(OnboardingKeyCaps::hotkeyCapName(std::nullopt));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].second, "Right Ctrl");
    EXPECT_EQ(rows[1].second, "Super+Shift+H");
    EXPECT_EQ(rows[2].second, "Super+Shift+L");
    EXPECT_EQ(rows[3].second, "Super+Shift+Y");
    storeKey(61);
    ReadyStepVC step(defaults.get());
    // Called only so the view exists before rowTexts is read.
    step.view();
    // Stored code 61 reaches the first row as Right Alt, beside the localized hold-to-record
    // label.
    EXPECT_EQ(step.rowTexts()[0], std::make_pair(Lq("onboarding.ready.holdToRecord"), QStringLiteral("Right Alt")));
    EXPECT_TRUE(step.canContinue());
}

// Timeline under the AnimationDriver: everything is at zero before stepDidAppear. The checkmark
// starts at scale 0.1 and reaches full opacity and scale by 400 ms. The four rows fade in
// staggered: the last is still under 1 at 799 ms, and every row is at 1 at exactly 800 ms.
TEST_F(WelcomeAndReady, ReadyStepPopsTheCircleAndFadesTheRowsIn) {
    testsupport::AnimationDriver driver;
    ReadyStepVC step(defaults.get());
    step.view()->resize(780, 460);
    EXPECT_EQ(step.checkmarkOpacity(), 0);
    EXPECT_EQ(step.rowOpacities(), (std::vector<double>{0, 0, 0, 0}));
    step.stepDidAppear();
    EXPECT_DOUBLE_EQ(step.checkmarkScale(), 0.1);
    driver.advance(200);
    EXPECT_GT(step.checkmarkOpacity(), 0);
    EXPECT_LT(step.checkmarkOpacity(), 1);
    driver.advance(200);
    EXPECT_DOUBLE_EQ(step.checkmarkOpacity(), 1);
    EXPECT_DOUBLE_EQ(step.checkmarkScale(), 1);
    EXPECT_GT(step.rowOpacities()[0], 0);
    EXPECT_EQ(step.rowOpacities()[3], 0);
    driver.advance(399);
    EXPECT_LT(step.rowOpacities()[3], 1);
    driver.advance(1);
    EXPECT_EQ(step.rowOpacities(), (std::vector<double>{1, 1, 1, 1}));
    onboardingtest::StepFrame frame(step.view());
    frame.show();
    testsupport::renderPng(frame, "onboarding", "ready");
}
