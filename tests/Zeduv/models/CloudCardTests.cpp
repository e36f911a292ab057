#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLBanner.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Models/CloudEngineCardView.h"
#include "Zeduv/Models/CloudGlyphView.h"
#include "Zeduv/Models/CloudRadioView.h"

#include "ModelsTestSupport.h"
#include "support/Contrast.h"
#include "support/RenderPng.h"

#include <QClipboard>
#include <QImage>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zeduv;
using kit::CloudCardState;
using modeltests::Lq;

namespace {

struct ShownCard {
    ChromaFillView host;
    CloudEngineCardView* card;
    explicit ShownCard(CloudCardState state) {
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(16, 16, 16, 16);
        card = new CloudEngineCardView(std::move(state));
        layout->addWidget(card);
        host.resize(560, card->heightForWidth(528) + 32);
        host.show();
        QApplication::processEvents();
    }
    void settle() {
        QApplication::processEvents();
        host.resize(560, card->heightForWidth(528) + 32);
        QApplication::processEvents();
    }
};

class CloudCard : public ::testing::Test {
protected:
    void SetUp() override { modeltests::setUpWidgets(); }
};

std::optional<CloudRadioView::Mode> radioMode(CloudEngineCardView* card) {
    if (!card->radioView()) return std::nullopt;
    return card->radioView()->mode();
}

}  // namespace

TEST_F(CloudCard, EachStateHasItsRowsRadioAndButtons) {
    using Mode = CloudRadioView::Mode;
    struct Case {
        const char* name;
        CloudCardState state;
        std::optional<Mode> radio;
        bool replace, remove;
        QString subtitle;
        int rowsBetween;  // between the header and the error line
        QString banner;   // empty: none
        bool keyField;
    } cases[] = {
        {"inactive", CloudCardState::inactive("gsk_\u2026abcd"), Mode::idle, true, true, "gsk_\u2026abcd", 1, "", false},
        {"active", CloudCardState::active("gsk_\u2026abcd"), Mode::filled, true, true, "gsk_\u2026abcd", 1, "", false},
        {"degraded", CloudCardState::degraded("base"), Mode::filled, true, true, Lq("engine.card.subtitle"), 2,
         QString::fromStdString(formatText(L("engine.degraded"), {"base"})), false},
        {"noKey", CloudCardState::noKey(), std::nullopt, false, false, Lq("engine.card.subtitle"), 2, "", true},
        {"validating", CloudCardState::validating(), Mode::spinning, false, false, Lq("engine.key.validating"), 0, "", false},
        {"keyRejected", CloudCardState::keyRejected(), Mode::idle, true, false, Lq("engine.card.subtitle"), 1,
         Lq("engine.key.rejected"), false},
        {"providerLimit", CloudCardState::providerLimit(), Mode::filled, false, false, Lq("engine.card.subtitle"), 1,
         Lq("engine.key.limit"), false},
        // The setting, and why it cannot be used.
        {"addressUnusable", CloudCardState::addressUnusable(kit::CloudAddressProblem::plainHTTP), Mode::filled, false,
         false, Lq("engine.card.subtitle"), 1,
         QString::fromStdString(formatText(L("cloud.address.unusable"), {"cloudAPIBaseURL", L("cloud.address.plainHTTP")})),
         false},
    };
    for (const auto& c : cases) {
        ShownCard shown(c.state);
        auto* card = shown.card;
        EXPECT_EQ(radioMode(card), c.radio) << c.name;
        EXPECT_EQ(card->replaceButton() != nullptr, c.replace) << c.name;
        EXPECT_EQ(card->deleteButton() != nullptr, c.remove) << c.name;
        EXPECT_EQ(card->subtitleLabel()->text(), c.subtitle) << c.name;
        const auto rows = card->rows();
        ASSERT_EQ(static_cast<int>(rows.size()), c.rowsBetween + 2) << c.name;
        EXPECT_EQ(rows.back(), card->errorLabel()) << c.name;
        EXPECT_FALSE(card->errorLabel()->isVisible()) << c.name;
        EXPECT_EQ(card->banner() ? card->banner()->messageLabel()->text() : QString(), c.banner) << c.name;
        EXPECT_EQ(card->keyField() != nullptr, c.keyField) << c.name;
        if (c.keyField) {
            EXPECT_EQ(card->keyRowButton()->title(), Lq("engine.key.get")) << c.name;
        }
        shown.settle();
        testsupport::renderPng(shown.host, "models", std::string("cloud-card-") + c.name);
    }
}

TEST_F(CloudCard, RadioClicksFollowTheState) {
    struct Case {
        CloudCardState state;
        int use, disable;
    } cases[] = {
        {CloudCardState::inactive("gsk_\u2026abcd"), 1, 0},
        {CloudCardState::active("gsk_\u2026abcd"), 0, 1},
        {CloudCardState::providerLimit(), 0, 1},
        {CloudCardState::addressUnusable(kit::CloudAddressProblem::path), 0, 1},
        {CloudCardState::keyRejected(), 0, 0},
        {CloudCardState::validating(), 0, 0},
    };
    for (const auto& c : cases) {
        ShownCard shown(c.state);
        int use = 0, disable = 0;
        shown.card->onUseCloud = [&] { ++use; };
        shown.card->onDisableCloud = [&] { ++disable; };
        auto* radio = shown.card->radioView();
        QTest::mouseClick(radio, Qt::LeftButton, {}, radio->rect().center());
        EXPECT_EQ(use, c.use);
        EXPECT_EQ(disable, c.disable);
    }
}

TEST_F(CloudCard, APressDraggedOutOfTheRadioDoesNothing) {
    ShownCard shown(CloudCardState::inactive("gsk_\u2026abcd"));
    int use = 0;
    shown.card->onUseCloud = [&] { ++use; };
    auto* radio = shown.card->radioView();
    QTest::mousePress(radio, Qt::LeftButton, {}, radio->rect().center());
    QTest::mouseRelease(radio, Qt::LeftButton, {}, QPoint(radio->width() + 30, radio->height() + 30));
    EXPECT_EQ(use, 0);
    EXPECT_EQ(radio->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(CloudCard, SpinningRadioTurnsOnceASecondUnderItsKey) {
    ShownCard shown(CloudCardState::validating());
    auto* radio = shown.card->radioView();
    auto* spin = radio->animations().animation(CloudRadioView::spinKey);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->duration(), 1000);
    EXPECT_EQ(spin->loopCount(), -1);
    EXPECT_FALSE(radio->onClick());
}

TEST_F(CloudCard, ReplaceSwapsTheBannerForTheKeyRowAndCancelBringsItBack) {
    ShownCard shown(CloudCardState::keyRejected());
    auto* card = shown.card;
    int replaced = 0;
    card->onReplaceKey = [&] { ++replaced; };
    QTest::mouseClick(card->replaceButton(), Qt::LeftButton, {}, card->replaceButton()->rect().center());
    EXPECT_EQ(replaced, 1);
    EXPECT_TRUE(card->isEditingKey());
    EXPECT_EQ(card->banner(), nullptr);
    ASSERT_NE(card->keyField(), nullptr);
    EXPECT_EQ(card->keyRowButton()->title(), Lq("engine.key.cancel"));
    EXPECT_EQ(card->replaceButton(), nullptr) << "no trailing buttons while editing";
    shown.settle();
    testsupport::renderPng(shown.host, "models", "cloud-card-editing");

    QTest::mouseClick(card->keyRowButton(), Qt::LeftButton, {}, card->keyRowButton()->rect().center());
    EXPECT_FALSE(card->isEditingKey());
    EXPECT_NE(card->banner(), nullptr);
    EXPECT_NE(card->replaceButton(), nullptr);
}

TEST_F(CloudCard, ReplacingShowsThePlainSubtitleInsteadOfTheMaskedKey) {
    ShownCard shown(CloudCardState::active("gsk_\u2026abcd"));
    QTest::mouseClick(shown.card->replaceButton(), Qt::LeftButton, {}, shown.card->replaceButton()->rect().center());
    EXPECT_EQ(shown.card->subtitleLabel()->text(), Lq("engine.card.subtitle"));
    EXPECT_EQ(shown.card->privacyLabel(), nullptr);
}

TEST_F(CloudCard, ReturnPassesTheTextAsTypedAndNothingWhenEmpty) {
    ShownCard shown(CloudCardState::noKey());
    std::vector<QString> pasted;
    shown.card->onPasteKey = [&](const QString& t) { pasted.push_back(t); };
    auto* field = shown.card->keyField();
    field->textField->setFocus();
    QTest::keyClick(field->textField, Qt::Key_Return);
    EXPECT_TRUE(pasted.empty());
    field->textField->setText(" key ");
    QTest::keyClick(field->textField, Qt::Key_Return);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0], " key ");
    EXPECT_EQ(field->textField->text(), " key ") << "the field is not cleared";
}

TEST_F(CloudCard, TypingPassesNothingUntilTheKeyIsWholeAndAPastePassesAtOnce) {
    ShownCard shown(CloudCardState::noKey());
    std::vector<QString> pasted;
    shown.card->onPasteKey = [&](const QString& t) { pasted.push_back(t); };
    auto* field = shown.card->keyField();
    EXPECT_EQ(field->textField->echoMode(), QLineEdit::Password);
    field->textField->setFocus();
    QTest::keyClicks(field->textField, "gsk_typedtyped1234");
    EXPECT_TRUE(pasted.empty()) << "no check per keystroke";
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);  // leaving the field: the key is whole
    QApplication::sendEvent(field->textField, &leave);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0], "gsk_typedtyped1234");

    field->textField->setFocus();
    field->textField->clear();
    QApplication::clipboard()->setText("gsk_pastedpasted5678");
    QTest::keySequence(field->textField, QKeySequence::Paste);
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(pasted[1], "gsk_pastedpasted5678");
}

TEST_F(CloudCard, LooksFollowTheState) {
    struct Case {
        CloudCardState state;
        double border;
        bool gradient;
    } cases[] = {
        {CloudCardState::noKey(), 1.0, false},
        {CloudCardState::active("gsk_\u2026abcd"), 1.5, true},
        {CloudCardState::degraded("base"), 1.5, true},
        {CloudCardState::providerLimit(), 1.5, false},
        {CloudCardState::addressUnusable(kit::CloudAddressProblem::path), 1.5, false},
    };
    for (const auto& c : cases) {
        CloudEngineCardView card(c.state);
        EXPECT_EQ(card.look().borderWidth, c.border);
        EXPECT_EQ(card.look().gradient, c.gradient);
    }
    CloudEngineCardView active(CloudCardState::active("gsk_\u2026abcd"));
    EXPECT_EQ(active.glyphView()->tint().dark(), QColor(Qt::white));
    EXPECT_EQ(active.privacyLabel()->color().dark(), QColor("#cbbdf0"));
    CloudEngineCardView none(CloudCardState::noKey());
    EXPECT_DOUBLE_EQ(none.glyphView()->glyphOpacity(), 0.6);
}

TEST_F(CloudCard, TheLitCardsTitleAndGlyphStandOutInBothAppearances) {
    for (Appearance::Choice choice : {Appearance::Choice::dark, Appearance::Choice::light}) {
        for (const CloudCardState& state : {CloudCardState::active("gsk_\u2026abcd"), CloudCardState::degraded("base")}) {
            ShownCard s(state);
            Appearance::setChoice(&s.host, choice);
            QApplication::processEvents();
            const QImage picture = s.host.grab().toImage();
            // The card's own fill at the far end of the title's line, past its text.
            KitLabel* titleLabel = s.card->titleLabel();
            ASSERT_GT(titleLabel->width(), titleLabel->fontMetrics().horizontalAdvance(titleLabel->text()) + 4);
            const QPoint beside = titleLabel->mapTo(&s.host, QPoint(titleLabel->width() - 2, titleLabel->height() / 2));
            const QColor fill = picture.pixelColor(beside * picture.devicePixelRatio());
            const QColor title = s.card->titleLabel()->color().resolve(s.card);
            const QColor glyph = s.card->glyphView()->tint().resolve(s.card);
            const char* label = choice == Appearance::Choice::dark ? "dark" : "light";
            EXPECT_GE(testsupport::contrastRatio(title, fill), 4.5) << label << " title on " << fill.name().toStdString();
            EXPECT_GE(testsupport::contrastRatio(glyph, fill), 3.0) << label << " glyph on " << fill.name().toStdString();
            if (state.kind() == CloudCardState::Kind::degraded && choice == Appearance::Choice::dark)
                testsupport::renderPng(s.host, "models", "cloud-card-degraded");  // both appearances
        }
    }
}
