#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLBadge.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLProgressBar.h"
#include "Zeduv/Models/FallbackAccentBar.h"
#include "Zeduv/Models/ModelCardView.h"
#include "Zeduv/Models/ModelRadioDot.h"
#include "platform/core/Text.h"

#include "ModelsTestSupport.h"
#include "support/RenderPng.h"

#include <QEnterEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zeduv;
using modeltests::Lq;

namespace {

ModelCardState idleState() {
    ModelCardState s;
    s.title = "Medium";
    s.sizeText = "~1.4GB";
    s.fullSize = "~1.4GB";
    return s;
}

QString upper(const char* key) { return QString::fromStdString(platform::core::Text::uppercased(L(key))); }

struct Shown {
    QWidget host;
    ModelCardView* card;
    explicit Shown(ModelCardState state) {
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        card = new ModelCardView(std::move(state));
        layout->addWidget(card);
        host.resize(460, card->heightForWidth(460));
        host.show();
        QApplication::processEvents();
    }
};

void enter(QWidget* w) {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &e);
}

class ModelCards : public ::testing::Test {
protected:
    void SetUp() override { modeltests::setUpWidgets(); }
};

}  // namespace

TEST_F(ModelCards, ActiveCardShowsItsBadgeAndDoesNotReact) {
    auto s = idleState();
    s.tier = ModelRowTier::active;
    s.isDownloaded = true;
    s.sizeText = "145.2 MB";
    Shown shown(s);
    auto* card = shown.card;
    auto* badge = dynamic_cast<VLBadge*>(card->control());
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), upper("model.active"));
    EXPECT_EQ(badge->style().kind(), VLBadge::Style::Kind::active);
    EXPECT_EQ(card->metaLabel()->text(), "145.2 MB \u00b7 " + Lq("model.activeMeta"));
    EXPECT_EQ(card->metaLabel()->color().dark(), VLColor::accentSoft().dark());
    EXPECT_EQ(card->radio()->tier, ModelRowTier::active);
    EXPECT_EQ(card->badge(), nullptr);
    enter(card);
    EXPECT_FALSE(card->isHovering());
    EXPECT_EQ(card->background().dark(), VLColor::surfaceRaised().dark());
    int selected = 0;
    card->onSelect = [&] { ++selected; };
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(selected, 0);
}

TEST_F(ModelCards, FallbackCardHasTheStripTheBadgeAndThePlainSize) {
    auto s = idleState();
    s.tier = ModelRowTier::fallback;
    Shown shown(s);
    auto* card = shown.card;
    ASSERT_NE(card->accentBar(), nullptr);
    EXPECT_EQ(card->accentBar()->geometry(), QRect(0, 0, 3, card->height()));
    ASSERT_NE(card->badge(), nullptr);
    EXPECT_EQ(card->badge()->text(), upper("engine.fallback.badge"));
    auto* size = dynamic_cast<KitLabel*>(card->control());
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->text(), "~1.4GB");
    EXPECT_LT(size->width(), 96) << "no minimum width in the fallback tier";
    EXPECT_EQ(card->metaLabel()->text(), Lq("engine.fallback.standby"));
    EXPECT_EQ(card->radio()->tier, ModelRowTier::fallback);
}

TEST_F(ModelCards, IdleCardsOfferDownloadOrDelete) {
    auto s = idleState();
    s.isRecommended = true;
    {
        Shown shown(s);
        auto* button = shown.card->button();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->title(), Lq("model.download"));
        EXPECT_EQ(button->style(), VLButton::Style::comet);
        ASSERT_NE(shown.card->badge(), nullptr);
        EXPECT_EQ(shown.card->badge()->text(), upper("model.recommended"));
        EXPECT_GE(button->width(), 96);
        int actions = 0, selects = 0;
        shown.card->onAction = [&] { ++actions; };
        shown.card->onSelect = [&] { ++selects; };
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_EQ(actions, 1);
        EXPECT_EQ(selects, 0) << "the button's click is not a click on the card";
        enter(shown.card);
        EXPECT_TRUE(shown.card->isHovering());
        EXPECT_EQ(shown.card->background().dark(), VLColor::listRowHover().dark());
        QTest::mouseClick(shown.card, Qt::LeftButton, {}, QPoint(40, 10));
        EXPECT_EQ(selects, 1);
    }
    s.isRecommended = false;
    s.isDownloaded = true;
    s.sizeText = kit::fileSizeText(145200000);
    Shown shown(s);
    EXPECT_EQ(s.sizeText, "145.2 MB");
    EXPECT_EQ(shown.card->metaLabel()->text(), "145.2 MB " + Lq("model.onDisk"));
    ASSERT_NE(shown.card->button(), nullptr);
    EXPECT_EQ(shown.card->button()->title(), Lq("model.delete"));
    EXPECT_EQ(shown.card->button()->style(), VLButton::Style::destructive);
    EXPECT_EQ(shown.card->badge(), nullptr);
}

TEST_F(ModelCards, DownloadingCardShowsPercentBarAndCancelOrStopNearTheTop) {
    for (bool canCancel : {true, false}) {
        auto s = idleState();
        s.phase = ModelCardPhase::downloading(0.257);
        s.canCancel = canCancel;
        Shown shown(s);
        auto* card = shown.card;
        EXPECT_EQ(card->metaLabel()->text().toStdString(), formatText(L("model.downloadingMeta"), {"25", "~1.4GB"}));
        ASSERT_NE(card->progressBar(), nullptr);
        EXPECT_DOUBLE_EQ(card->progressBar()->progress(), 0.257);
        EXPECT_FALSE(card->progressBar()->isIndeterminate());
        ASSERT_NE(card->button(), nullptr);
        EXPECT_EQ(card->button()->title(), canCancel ? Lq("model.cancel") : Lq("model.stop"));
        EXPECT_TRUE(card->button()->isEnabled());
        EXPECT_EQ(card->radio()->y(), 13);
        EXPECT_EQ(card->button()->y(), 12);
        EXPECT_EQ(card->progressBar()->height(), 6);
        EXPECT_EQ(card->height() - card->progressBar()->geometry().bottom() - 1, 13);
        EXPECT_EQ(card->metaLabel()->color().dark(), VLColor::accentSoft().dark());
    }
}

TEST_F(ModelCards, PreparingCardIsIndeterminateWithADisabledLoadingButton) {
    auto s = idleState();
    s.phase = ModelCardPhase::preparing();
    Shown shown(s);
    EXPECT_EQ(shown.card->metaLabel()->text(), Lq("model.preparingMeta"));
    ASSERT_NE(shown.card->progressBar(), nullptr);
    EXPECT_TRUE(shown.card->progressBar()->isIndeterminate());
    EXPECT_EQ(shown.card->button()->title(), Lq("model.loading"));
    EXPECT_FALSE(shown.card->button()->isEnabled());
}

TEST_F(ModelCards, DisabledCardIgnoresClicksAndDimsItsTitle) {
    auto s = idleState();
    s.isDisabled = true;
    Shown shown(s);
    int selects = 0, actions = 0;
    shown.card->onSelect = [&] { ++selects; };
    shown.card->onAction = [&] { ++actions; };
    EXPECT_FALSE(shown.card->button()->isEnabled());
    QTest::mouseClick(shown.card, Qt::LeftButton, {}, QPoint(40, 10));
    QTest::mouseClick(shown.card->button(), Qt::LeftButton, {}, shown.card->button()->rect().center());
    enter(shown.card);
    EXPECT_EQ(selects, 0);
    EXPECT_EQ(actions, 0);
    EXPECT_FALSE(shown.card->isHovering());
    EXPECT_EQ(shown.card->titleLabel()->color().dark(), VLColor::textTertiary().dark());
}

TEST_F(ModelCards, RenderEveryLook) {
    ChromaFillView column;  // the pane's surface under the cards
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    auto add = [&](ModelCardState s) { layout->addWidget(new ModelCardView(std::move(s))); };
    auto s = idleState();
    auto active = s;
    active.title = "Base";
    active.tier = ModelRowTier::active;
    active.isDownloaded = true;
    active.sizeText = "145.2 MB";
    add(active);
    auto fallback = s;
    fallback.tier = ModelRowTier::fallback;
    add(fallback);
    auto recommended = s;
    recommended.isRecommended = true;
    add(recommended);
    auto downloaded = s;
    downloaded.title = "Small";
    downloaded.isDownloaded = true;
    downloaded.sizeText = "464.1 MB";
    add(downloaded);
    auto downloading = s;
    downloading.title = "Large v3 Turbo";
    downloading.fullSize = "~3GB";
    downloading.phase = ModelCardPhase::downloading(0.257);
    downloading.canCancel = true;
    add(downloading);
    auto preparing = s;
    preparing.phase = ModelCardPhase::preparing();
    add(preparing);
    auto disabled = s;
    disabled.isDisabled = true;
    add(disabled);
    column.resize(500, column.sizeHint().height());
    column.show();
    QApplication::processEvents();
    auto png = testsupport::renderPng(column, "models", "model-cards");
    EXPECT_FALSE(png.dark.isNull());
}
