// Badges and banners: sizes from the measured text, the two banner layouts, the premium
// colours and pill, and a message that wraps as the banner narrows.
#include "ControlsTestSupport.h"

#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLBadge.h"
#include "Zeduv/Interface/VLBanner.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"

using namespace zeduv;
using controlstest::ControlsTest;

namespace {

class BadgeTest : public ControlsTest {};

// For both sizes the size hint equals kit::badgeIntrinsicSize of the measured text, with each
// dimension truncated to int.
TEST_F(BadgeTest, SizeFollowsTheMeasuredText) {
    for (auto size : {VLBadge::Size::tag, VLBadge::Size::control}) {
        VLBadge badge("RECOMMENDED", VLBadge::Style::recommended(), size);
        const QSizeF text = badge.textSize();
        const auto expected = kit::badgeIntrinsicSize(size, text.width(), text.height());
        EXPECT_EQ(badge.sizeHint(), QSize(int(expected.width), int(expected.height)));
    }
    VLBadge control("Active", VLBadge::Style::active(), VLBadge::Size::control);
    EXPECT_GE(control.sizeHint().height(), 30);
    VLBadge tag("AI", VLBadge::Style::aiStyle(), VLBadge::Size::tag);
    // A tag is its text height rounded up plus 6; for example, text 13.2 high gives 14 + 6 = 20.
    EXPECT_EQ(tag.sizeHint().height(), int(std::ceil(tag.textSize().height())) + 6);

    // A new text re-measures.
    const int before = tag.sizeHint().width();
    tag.setText("AI STYLE");
    EXPECT_GT(tag.sizeHint().width(), before);
    // Narrower than its text: the text keeps the least inset from the leading edge.
    tag.resize(20, tag.sizeHint().height());
    // At 20 wide the text is narrower than the badge needs, yet the label still starts 9 from the
    // leading edge.
    EXPECT_DOUBLE_EQ(tag.labelFrame().x(), 9);
}

// The checks show that vlDynamic's first colour is used in the dark appearance and its second in
// light.
TEST_F(BadgeTest, StylesResolvePerAppearance) {
    const auto custom = VLBadge::Style::custom(vlDynamic(hexColor("#112233"), hexColor("#445566")),
                                              vlDynamic(hexColor("#cfe4ff"), hexColor("#1a4489")));
    EXPECT_EQ(custom.fill()->resolve(Appearance::light()), hexColor("#445566"));
    EXPECT_EQ(custom.textColor().resolve(Appearance::dark()), hexColor("#cfe4ff"));
    // The AI style has no solid fill because it paints a gradient.
    EXPECT_FALSE(VLBadge::Style::aiStyle().fill());  // the gradient
    EXPECT_EQ(VLBadge::Style::aiStyle().textColor().resolve(Appearance::light()), hexColor("#efe4ff"));
    EXPECT_EQ(VLBadge::Style::pinned().textColor().resolve(Appearance::dark()), hexColor("#332a05"));
    EXPECT_EQ(VLBadge::Style::neutral().fill()->resolve(Appearance::light()), hexColor("#efe4ff"));
}

class BannerTest : public ControlsTest {};

// A title gives the card layout and no title gives the inline one; the card's pill is medium and
// the inline pill compact, and both pills show the title with a star in front.
TEST_F(BannerTest, ATitleMakesACard) {
    VLBanner card(VLBanner::Kind::premium, QStringLiteral("No key"), "Add your own key.", QStringLiteral("Get a key"));
    VLBanner inlined(VLBanner::Kind::premium, std::nullopt, "Add your own key.", QStringLiteral("Get a key"));
    EXPECT_EQ(card.shape(), VLBanner::Layout::card);
    EXPECT_EQ(inlined.shape(), VLBanner::Layout::inlined);
    ASSERT_TRUE(card.upgradePill() && inlined.upgradePill());
    EXPECT_EQ(card.upgradePill()->buttonSize(), VLButton::Size::medium);
    EXPECT_EQ(inlined.upgradePill()->buttonSize(), VLButton::Size::compact);
    EXPECT_EQ(card.upgradePill()->displayedTitle(), QStringLiteral("✦ Get a key"));

    // Sizing to heightForWidth and showing runs the layout before the geometry is checked.
    card.resize(420, card.heightForWidth(420));
    inlined.resize(420, inlined.heightForWidth(420));
    card.show();
    inlined.show();
    EXPECT_DOUBLE_EQ(card.markRect().x(), 15);
    EXPECT_DOUBLE_EQ(inlined.markRect().x(), 12);
    // The message starts after the mark plus a gap: the card uses inset 15 and gap 11, the inline
    // banner inset 12 and gap 10.
    EXPECT_EQ(card.messageLabel()->x(), 15 + int(card.markRect().width()) + 11);
    EXPECT_EQ(inlined.messageLabel()->x(), 12 + int(inlined.markRect().width()) + 10);
    // QRect::right() is one pixel short of the edge, hence the +1; for example, 420 - 15 puts the
    // card pill's edge at 405.
    EXPECT_EQ(card.upgradePill()->geometry().right() + 1, 420 - 15);
    EXPECT_EQ(inlined.upgradePill()->geometry().right() + 1, 420 - 12);
}

// The two layouts differ in message colour only in the dark appearance; in light both use the same
// colour.
TEST_F(BannerTest, PremiumMessageColours) {
    VLBanner card(VLBanner::Kind::premium, QStringLiteral("T"), "m");
    VLBanner inlined(VLBanner::Kind::premium, std::nullopt, "m");
    EXPECT_EQ(card.messageColor().resolve(Appearance::dark()), hexColor("#cbbdf0"));
    EXPECT_EQ(inlined.messageColor().resolve(Appearance::dark()), hexColor("#e9dcff"));
    EXPECT_EQ(card.messageColor().resolve(Appearance::light()), hexColor("#4c3f8f"));
    EXPECT_EQ(inlined.messageColor().resolve(Appearance::light()), hexColor("#4c3f8f"));
}

TEST_F(BannerTest, MarksAndThePill) {
    // A warning shows an 8 by 8 dot with no text and no pill, even though a pill title is given.
    VLBanner dot(VLBanner::Kind::warning, std::nullopt, "Rewrite failed.", QStringLiteral("ignored"));
    EXPECT_FALSE(dot.markText());
    EXPECT_EQ(dot.markRect().size(), QSizeF(8, 8));
    EXPECT_EQ(dot.upgradePill(), nullptr);  // only premium banners have a pill
    VLBanner glyph(VLBanner::Kind::info, std::nullopt, "Note", std::nullopt, QStringLiteral("i"));
    EXPECT_EQ(glyph.markText(), QStringLiteral("i"));
    // A premium banner shows the star whatever mark text it is given, and it has no pill without a
    // pill title.
    VLBanner star(VLBanner::Kind::premium, std::nullopt, "Key", std::nullopt, QStringLiteral("i"));
    EXPECT_EQ(star.markText(), QStringLiteral("✦"));
    EXPECT_EQ(star.upgradePill(), nullptr);

    auto* banner = place(new VLBanner(VLBanner::Kind::premium, std::nullopt, "Add a key.", QStringLiteral("Get")), QSize(360, 40));
    banner->resize(360, banner->heightForWidth(360));
    VLButton* pill = banner->upgradePill();
    // A click while onUpgrade is empty does nothing; after it is set, one click counts exactly
    // once.
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());  // no onUpgrade: nothing
    int upgrades = 0;
    banner->onUpgrade = [&] { ++upgrades; };
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
    EXPECT_EQ(upgrades, 1);
}

TEST_F(BannerTest, NarrowerIsTallerAndThePillKeepsItsWidth) {
    const QString message = "Formatting needs a cloud key of your own. Add one in the engine settings to use this style.";
    auto* banner = place(new VLBanner(VLBanner::Kind::premium, QStringLiteral("No cloud key"), message, QStringLiteral("Get a key")),
                         QSize(520, 80));
    // At 300 wide the message wraps onto more lines, so the banner needs more height than at 520.
    const int wide = banner->heightForWidth(520);
    const int narrow = banner->heightForWidth(300);
    EXPECT_GT(narrow, wide);
    const int pillWidth = banner->upgradePill()->sizeHint().width();
    banner->resize(300, narrow);
    // The pill keeps its size-hint width when narrowed; only the message gives up width.
    EXPECT_EQ(banner->upgradePill()->width(), pillWidth);
    // The message fits the height it was given.
    EXPECT_LE(banner->messageLabel()->geometry().bottom(), narrow - 12);
}

}  // namespace
