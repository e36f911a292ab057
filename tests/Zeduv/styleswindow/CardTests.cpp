// The style card of the Transcription pane.
#include "StylesFixture.h"

#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/VLBanner.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLSelect.h"
#include "Zeduv/Styles/ClickCatcher.h"
#include "Zeduv/Styles/StyleCardBackground.h"
#include "Zeduv/Styles/StyleRowView.h"
#include "platform/core/Notifications.h"
#include "support/AnimationDriver.h"
#include "support/RenderPng.h"

#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>

using namespace zeduv;
using namespace styleswindowtest;
using kit::StyleRowState;

namespace {

// Cards are built on the fixture's style service. With observe false they get no availability and
// follow nothing, so those tests drive them through render(). getKeyCalls counts the get-key
// callback.
struct CardTest : ::testing::Test, StylesFixture {
    int getKeyCalls = 0;
    std::unique_ptr<StyleRowView> makeCard(bool observe = true) {
        auto card = std::make_unique<StyleRowView>(*service, observe ? availability.get() : nullptr,
                                                   [this] { ++getKeyCalls; });
        // The width is fixed at 520 and the height comes from the card's own size hint.
        card->resize(520, card->sizeHint().height());
        return card;
    }
    // Showing and pumping gives the children real geometry, which childAt and mapTo below depend
    // on.
    void layOut(QWidget& w) {
        w.resize(520, w.sizeHint().height());
        w.show();
        pump();
    }
};

}  // namespace

// Without a key, the menu shows entry 0 ("🚫", two spaces, then the None name) even though a custom
// style is active. The menu is disabled. A pointing-hand ClickCatcher covers the whole card face,
// so any click there asks for a key.
TEST_F(CardTest, NoKeyShowsNoneWhateverIsActiveAndAClickAsksForAKey) {
    hasKey = false;
    auto custom = addCustom("Notes");
    ASSERT_TRUE(service->setActiveStyle(custom.id).hasValue());
    auto card = makeCard();
    layOut(*card);
    EXPECT_EQ(card->state(), StyleRowState::noKey);
    EXPECT_EQ(card->menu()->selectedIndex(), 0);
    EXPECT_EQ(card->menu()->selectedTitle()->toStdString(), "🚫  " + L("styles.builtin.none.name"));
    EXPECT_FALSE(card->menu()->isEnabled());
    EXPECT_EQ(card->card()->mode(), StyleCardBackground::Mode::flat);
    ASSERT_NE(card->noKeyBanner(), nullptr);
    auto* catcher = card->card()->findChild<ClickCatcher*>();
    ASSERT_NE(catcher, nullptr);
    EXPECT_EQ(catcher->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(catcher->geometry(), card->card()->rect());
    // A click on the menu lands on the catcher, which covers everything.
    const QPoint onMenu = card->menu()->mapTo(card->card(), card->menu()->rect().center());
    EXPECT_EQ(card->card()->childAt(onMenu), catcher);
    QTest::mouseClick(catcher, Qt::LeftButton, {}, onMenu);
    EXPECT_EQ(getKeyCalls, 1);
    // Released outside: nothing.
    QTest::mousePress(catcher, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(catcher, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_EQ(getKeyCalls, 1);
    // The banner's upgrade pill reaches the same get-key callback as the catcher.
    card->noKeyBanner()->upgradePill()->onClick();
    EXPECT_EQ(getKeyCalls, 2);
}

// With a key the card starts enabled and flat. Making a real style active switches it to the
// gradient background and a tinted chevron. Applying disables the menu. A soft error gives
// errorFallback with its banner.
TEST_F(CardTest, StatesFollowTheCloudState) {
    auto card = makeCard();
    layOut(*card);
    EXPECT_EQ(card->state(), StyleRowState::enabled);
    EXPECT_EQ(card->card()->mode(), StyleCardBackground::Mode::flat);
    EXPECT_TRUE(card->menu()->isEnabled());
    EXPECT_FALSE(card->menu()->fillOverride().has_value());

    ASSERT_TRUE(service->setActiveStyle("builtin.polish").hasValue());
    pump();  // the change notification
    EXPECT_EQ(card->card()->mode(), StyleCardBackground::Mode::gradient);
    EXPECT_EQ(card->menu()->selectedIndex(), 1);
    EXPECT_TRUE(card->menu()->chevronTintOverride().has_value());

    availability->setApplying(true);
    EXPECT_EQ(card->state(), StyleRowState::applying);
    EXPECT_FALSE(card->menu()->isEnabled());
    availability->setApplying(false);
    availability->setSoftError(true);
    EXPECT_EQ(card->state(), StyleRowState::errorFallback);
    ASSERT_NE(card->errorBanner(), nullptr);
    // The failed state stays after the key goes away.
    hasKey = false;
    // errorFallback stays in place even though the key is now gone, which would otherwise give
    // noKey.
    availability->keyChanged();
    EXPECT_EQ(card->state(), StyleRowState::errorFallback);
}

// Only picks that change the selection reach onSelectStyle. Index 2 maps to builtin.email, and an
// out-of-range index is ignored.
TEST_F(CardTest, MenuPicksReportChangedIndexesOnly) {
    auto card = makeCard(false);
    std::vector<std::string> picked;
    card->onSelectStyle = [&](const std::string& id) { picked.push_back(id); };
    card->render(StyleRowState::enabled, false);
    card->menu()->menuItemPicked(0);  // the active one
    EXPECT_TRUE(picked.empty());
    card->menu()->menuItemPicked(2);
    EXPECT_EQ(picked, std::vector<std::string>{"builtin.email"});
    card->menu()->onChange(99);
    EXPECT_EQ(picked.size(), 1u);
}

// With no onSelectStyle set, a menu pick makes the style active in the service itself. Index 3 is
// builtin.bullets.
TEST_F(CardTest, DefaultPickMakesTheStyleActiveAndManagePostsOpen) {
    auto card = makeCard();
    layOut(*card);
    card->menu()->menuItemPicked(3);
    EXPECT_EQ(service->activeStyle().id, "builtin.bullets");
    int opened = 0;
    auto observer = platform::core::NotificationCenter::shared().addObserver("Zeduv.openStylesWindow",
                                                                            [&](const auto&) { ++opened; });
    pump();
    // The first VLButton found in the card is taken as the manage button. Its click posts the open
    // notification, which is counted only after pump().
    auto* manage = card->findChild<VLButton*>();
    ASSERT_NE(manage, nullptr);
    manage->onClick();
    pump();
    EXPECT_EQ(opened, 1);
}

// A custom style with no emoji is listed with a hollow ring, two spaces and its name. It comes
// last among the 7 IDs.
TEST_F(CardTest, EmptyEmojiShowsARing) {
    addCustom("Plain");
    auto card = makeCard(false);
    card->render(StyleRowState::enabled, false);
    EXPECT_EQ(card->styleTitles().back().toStdString(), "◦  Plain");
    EXPECT_EQ(card->styleIDs().size(), 7u);
}

// AnimationDriver advances time by hand. At 90 ms the fade is partway through, and by 190 ms it
// has ended and the opacity effect is removed from the content. A fade needs both animate true and
// a different state.
TEST_F(CardTest, AChangedStateFadesIn) {
    testsupport::AnimationDriver driver;
    auto card = makeCard(false);
    layOut(*card);
    card->render(StyleRowState::enabled, true);  // from noKey: a change
    EXPECT_TRUE(card->animations().isAnimating(StyleRowView::fadeKey));
    driver.advance(90);
    EXPECT_GT(card->contentOpacity(), 0.0);
    EXPECT_LT(card->contentOpacity(), 1.0);
    driver.advance(100);
    EXPECT_FALSE(card->animations().isAnimating(StyleRowView::fadeKey));
    EXPECT_EQ(card->content()->graphicsEffect(), nullptr);
    // The same state again: no fade.
    card->render(StyleRowState::enabled, true);
    EXPECT_FALSE(card->animations().isAnimating(StyleRowView::fadeKey));
    EXPECT_EQ(card->contentOpacity(), 1.0);
    // Not animated: no fade.
    card->render(StyleRowState::applying, false);
    EXPECT_FALSE(card->animations().isAnimating(StyleRowView::fadeKey));
}

// The reduce-motion variable turns a changed state with animation requested into an instant switch
// at full opacity.
TEST_F(CardTest, NoFadeUnderReduceMotion) {
    testsupport::AnimationDriver driver;
    ::setenv("ZEDUV_REDUCE_MOTION", "1", 1);
    auto card = makeCard(false);
    card->render(StyleRowState::applying, true);
    EXPECT_FALSE(card->animations().isAnimating(StyleRowView::fadeKey));
    EXPECT_EQ(card->contentOpacity(), 1.0);
    ::setenv("ZEDUV_REDUCE_MOTION", "0", 1);
}

// Each state is rendered with its own active style inside a 560-wide surface with 16-pixel
// margins. The card gets no availability and no get-key callback. addWidget reparents it to the
// host, which deletes it at the end of each loop.
TEST_F(CardTest, Renders) {
    struct Shot {
        const char* name;
        StyleRowState state;
        const char* active;
    };
    const Shot shots[] = {
        {"card-enabled-none", StyleRowState::enabled, "builtin.none"},
        {"card-enabled-style", StyleRowState::enabled, "builtin.polish"},
        {"card-nokey", StyleRowState::noKey, "builtin.polish"},
        {"card-applying", StyleRowState::applying, "builtin.email"},
        {"card-error", StyleRowState::errorFallback, "builtin.email"},
    };
    for (const auto& s : shots) {
        ASSERT_TRUE(service->setActiveStyle(s.active).hasValue());
        ChromaSurfaceView host;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(16, 16, 16, 16);
        auto* card = new StyleRowView(*service, nullptr, nullptr);
        card->render(s.state, false);
        layout->addWidget(card);
        host.resize(560, host.sizeHint().height());
        auto out = testsupport::renderPng(host, "styles", s.name);
        EXPECT_FALSE(out.dark.isNull());
    }
}
