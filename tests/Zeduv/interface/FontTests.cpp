/*
 * Checks how VLFont picks between the bundled display faces and the system font. Each test builds
 * a TestBundle that holds only the chosen font files, so a missing weight can be arranged, and a
 * LogCapture counts the warnings that registration prints. The fixture resets VLFont before and
 * after every test, so registration and its log lines run afresh for each one. Fonts are judged by
 * QFontInfo, which is what Qt actually matched, not what was asked for.
 */
#include "KitResourceSupport.h"
#include "Zeduv/Interface/VLFont.h"
#include "support/QtApp.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace zeduv;
using kittest::displayFonts;

namespace {

// The offscreen application must exist before the reset, and resetting again in TearDown keeps one
// test's registration from carrying into the next.
class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::offscreenApp();
        VLFont::resetForTesting();
    }
    void TearDown() override { VLFont::resetForTesting(); }
};

// Looks at the matched font, not the request, so a silent fallback to another family fails the
// check; the weight must match exactly.
bool isBricolage(const QFont& f, int weight) {
    const QFontInfo info(f);
    return info.family() == "Bricolage Grotesque" && info.weight() == weight;
}

}  // namespace

TEST_F(Fonts, DisplayGivesTheBundledFaceAndTheSystemFontForOtherWeights) {
    kittest::TestBundle bundle(displayFonts({500, 600, 700, 800}));
    kittest::LogCapture log;
    const QFont semibold = VLFont::display(13, 600);
    EXPECT_TRUE(isBricolage(semibold, 600)) << QFontInfo(semibold).family().toStdString();
    EXPECT_EQ(QFontInfo(semibold).pixelSize(), 13);
    EXPECT_TRUE(isBricolage(VLFont::display(20, 800), 800));
    // No file for weight 400 is bundled, so it goes to Inter, and the QFont asks for Medium.
    const QFont regular = VLFont::display(13, 400);
    EXPECT_EQ(QFontInfo(regular).family(), "Inter");
    EXPECT_EQ(regular.weight(), QFont::Medium);
    // A half pixel size such as 13.5 comes back unrounded.
    EXPECT_DOUBLE_EQ(VLFont::pixelSize(VLFont::display(13.5, 600)), 13.5);  // halves kept
    // Registering again after the calls above still logs nothing when every file is present.
    VLFont::registerFonts();
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(Fonts, WithoutTheHeaviestFaceEveryWeightFallsBackAfterTwoLines) {
    kittest::TestBundle bundle(displayFonts({500, 600, 700}));
    kittest::LogCapture log;
    // Registering twice while each message is counted once shows that the warnings are printed
    // only on the first registration.
    VLFont::registerFonts();
    VLFont::registerFonts();
    EXPECT_EQ(log.count("[VLFont] missing bundled font BricolageGrotesque-800.ttf"), 1);
    EXPECT_EQ(log.count("[VLFont] Bricolage unavailable — display styles fall back to system font"), 1);
    EXPECT_EQ(log.lines().size(), 2u);
    // Without the 800 file the whole display family is unavailable. Weights whose files exist also
    // fall back, each to Inter at its mapped QFont weight, for example 600 to DemiBold.
    EXPECT_FALSE(VLFont::displayFontAvailable());
    const struct {
        int weight;
        QFont::Weight system;
    } cases[] = {{500, QFont::Medium}, {600, QFont::DemiBold}, {700, QFont::Bold}, {800, QFont::ExtraBold}};
    for (const auto& c : cases) {
        const QFont f = VLFont::display(13, c.weight);
        EXPECT_EQ(QFontInfo(f).family(), "Inter") << c.weight;
        EXPECT_EQ(f.weight(), c.system) << c.weight;
    }
}

TEST_F(Fonts, AWeightWhoseFileIsMissingTakesTheSystemFontNotANeighbour) {
    kittest::TestBundle bundle(displayFonts({500, 700, 800}));
    kittest::LogCapture log;
    // With only 600 missing, that weight goes to Inter DemiBold, not to the 500 or 700 Bricolage
    // face. Weight 700 stays Bricolage, and no "unavailable" line appears.
    const QFont f = VLFont::display(13, 600);
    EXPECT_EQ(QFontInfo(f).family(), "Inter");
    EXPECT_EQ(f.weight(), QFont::DemiBold);
    EXPECT_TRUE(isBricolage(VLFont::display(13, 700), 700));
    EXPECT_EQ(log.count("missing bundled font BricolageGrotesque-600.ttf"), 1);
    EXPECT_EQ(log.count("Bricolage unavailable"), 0);
}

TEST_F(Fonts, TabularFacesGiveDigitsOfEqualWidth) {
    auto files = displayFonts({500, 600, 700, 800});
    for (const char* f : {"Fonts/BricolageGrotesque-Tabular-600.ttf", "Fonts/Inter-Tabular-Regular.otf"}) files.push_back(f);
    kittest::TestBundle bundle(files);
    const QFont display = VLFont::display(15, 600);
    const QFontMetricsF proportional(display);
    // Confirms that the proportional face really has unequal digits, or the equal widths below
    // would prove nothing.
    ASSERT_NE(proportional.horizontalAdvance('0'), proportional.horizontalAdvance('1'));  // the digits differ here
    // Both the display face and Inter must keep their weight and their 15-pixel size in the
    // tabular version.
    for (const QFont& base : {display, VLFont::system(15)}) {
        const QFont t = VLFont::tabular(base);
        const QFontMetricsF fm(t);
        EXPECT_EQ(fm.horizontalAdvance('0'), fm.horizontalAdvance('1')) << t.families().join(",").toStdString();
        EXPECT_EQ(QFontInfo(t).weight(), QFontInfo(base).weight());
        EXPECT_EQ(QFontInfo(t).pixelSize(), 15);
    }
    QFont other("DejaVu Serif");
    // A family with no tabular counterpart comes back unchanged.
    EXPECT_EQ(VLFont::tabular(other), other);  // no tabular family: the font itself
}

// An emoji with a skin tone and a family joined with zero-width joiners are one glyph of the
// colour emoji face (the set-up installs fonts-noto-color-emoji), in the text and the display
// fonts alike.
TEST_F(Fonts, EmojiSequencesAreOneGlyphOfTheColourFace) {
    // Skips rather than fails when the colour emoji face is absent.
    if (!QFontDatabase::families().contains("Noto Color Emoji")) GTEST_SKIP() << "fonts-noto-color-emoji is not installed";
    for (const QFont& font : {VLFont::system(13), VLFont::display(13, 700)})
        for (const char* text : {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",  // thumbs up, medium skin tone
                                 "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6"}) {
            QTextLayout layout(QString::fromUtf8(text), font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const auto runs = layout.glyphRuns();
            // One run with one glyph means the shaper turned the whole sequence into a single
            // glyph of the emoji face.
            ASSERT_EQ(runs.size(), 1) << text;
            EXPECT_EQ(runs[0].rawFont().familyName(), "Noto Color Emoji") << text;
            EXPECT_EQ(runs[0].glyphIndexes().size(), 1) << text;
        }
}
