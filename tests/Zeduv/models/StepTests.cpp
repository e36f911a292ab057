/*
 * Drives the key step (GroqKeyStepVC) and the model step (ModelStepVC) inside a ChromaFillView
 * host, and checks their state, feedback text, footer buttons and rendered pictures. Key tests
 * feed text through commitText, textDidChange or real key events, then settle by pumping events
 * until no check runs. They read the requests back from provider and the stored keys from keyring
 * under keyService. Model tests build the step for a given memory size, with or without a
 * FakeLocalService whose onDisk map says which models are present, and record the names the step
 * reports through its callbacks.
 */
#include "Zeduv/Interface/ChromaFillView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLBadge.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Interface/VLProgressBar.h"
#include "Zeduv/Models/GroqKeyStepVC.h"
#include "Zeduv/Models/ModelOnboardRow.h"
#include "Zeduv/Models/ModelStepVC.h"
#include "platform/core/Text.h"

#include "ModelsTestSupport.h"
#include "Zeduv/cloud/FakeProvider.h"
#include "support/RenderPng.h"
#include "support/HostileText.h"

#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zeduv;
using kit::OnboardingKeyState;
using modeltests::FakeLocalService;
using modeltests::Lq;
using modeltests::pumpUntil;
using testsupport::FakeProvider;
using testsupport::MemoryKeyring;
using testsupport::Scripted;

namespace {

// The keyring slot every key test reads and seeds; the step is built over a GroqKeyStore on this
// same name, so keyring.items[keyService] is where an accepted key is expected to land.
const std::string keyService = GroqKeyStore::defaultService;
// A whole key by the step's rules: the tests expect it to be checked, while the shorter "gsk_abc"
// is refused as malformed.
const std::string key = "gsk_abcdefghijklmnop1234";

// Puts view alone in a zero-margin vertical layout on host, sizes host to 620 by 420, shows it and
// runs pending events so the geometry is laid out before tests measure it. A QWidget takes only
// one layout, so any old layout is deleted first; deleting a layout leaves its widgets in place.
void hostStep(QWidget& host, QWidget* view) {
    delete host.layout();
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    host.resize(620, 420);
    host.show();
    QApplication::processEvents();
}

class KeyStep : public ::testing::Test {
protected:
    FakeProvider provider;
    MemoryKeyring keyring;
    std::unique_ptr<ChromaFillView> host;  // the onboarding window's surface under the step
    // Declared after host, so it is destroyed before host when the fixture ends.
    std::unique_ptr<GroqKeyStepVC> step;

    void SetUp() override { modeltests::setUpWidgets(); }
    // Builds a fresh step over keyService and a fresh host, replacing any earlier pair, and
    // returns the step. A key seeded in keyring before this call makes the step start out
    // accepted, so seeding must come first.
    GroqKeyStepVC& make() {
        step = std::make_unique<GroqKeyStepVC>(GroqKeyStore(keyService));
        host = std::make_unique<ChromaFillView>();
        hostStep(*host, step->view());
        QApplication::processEvents();
        return *step;
    }
    // Returns once no key check is running; a check started by commitText has applied its verdict
    // by then.
    void settle() {
        pumpUntil([this] { return !step->isCheckRunning(); });
    }
};

}  // namespace

// State goes from idle, where Continue is already allowed, to validating the moment the text is
// committed, then to accepted after settle.
TEST_F(KeyStep, APastedKeyIsCheckedTrimmedAndStored) {
    auto& s = make();
    EXPECT_EQ(s.state(), OnboardingKeyState::idle);
    EXPECT_TRUE(s.canContinue());
    // The space in front and the trailing newline are dropped: the request carries "Bearer " plus
    // the bare key, and the keyring stores the bare key.
    s.commitText(QString::fromStdString(" " + key + "\n"));
    EXPECT_EQ(s.state(), OnboardingKeyState::validating);
    settle();
    EXPECT_EQ(s.state(), OnboardingKeyState::accepted);
    ASSERT_EQ(provider.received().size(), 1u);
    EXPECT_EQ(provider.received()[0].authorization, "Bearer " + key);
    EXPECT_EQ(keyring.items[keyService], key);
    // The accepted line shows a check mark, the key's opening gsk_, an ellipsis and its last four
    // characters, 1234.
    EXPECT_EQ(s.feedbackText(), QString::fromUtf8("\u2713 gsk_\u20261234"));
}

TEST_F(KeyStep, AWholeTextNotShapedLikeAKeyIsRefusedAndTypingClearsTheVerdict) {
    auto& s = make();
    // Too short to be a key, so it is judged malformed on the spot and no request goes out.
    s.commitText("gsk_abc");
    EXPECT_EQ(s.state(), OnboardingKeyState::malformed);
    EXPECT_EQ(s.feedbackText(), Lq("engine.key.error.notAGroqKey"));
    EXPECT_TRUE(provider.received().empty());
    s.textDidChange("gsk_abcd");  // typing on: the old verdict spoke of another text
    EXPECT_EQ(s.state(), OnboardingKeyState::idle);
    EXPECT_EQ(s.feedbackText(), QString());
    // Whitespace alone trims to nothing and leaves the step idle rather than malformed.
    s.commitText("   ");
    EXPECT_EQ(s.state(), OnboardingKeyState::idle);
}

TEST_F(KeyStep, AKeyTypedByHandIsCheckedOnlyWhenWholeAndAPasteAtOnce) {
    // A slow check: had a partial key been sent, its answer would still be pending.
    provider.add(Scripted{200, "{}", std::nullopt, std::chrono::milliseconds(300)});
    // A second slow reply, for the paste later in this test: one reply for each of the two checks
    // the test expects.
    provider.add(Scripted{200, "{}", std::nullopt, std::chrono::milliseconds(300)});
    auto& s = make();
    QLineEdit* field = s.keyField()->textField;
    EXPECT_EQ(field->echoMode(), QLineEdit::Password) << "the key is never shown in clear";
    field->setFocus();
    // Each character is its own edit, so the step sees every partial key, and none of them may
    // start a check.
    QTest::keyClicks(field, QString::fromStdString(key));  // one character per edit
    // Runs events for 100 ms with a condition that is never met, giving any check time to send its
    // request.
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(provider.received().empty()) << "nothing checked while typing";
    EXPECT_EQ(s.state(), OnboardingKeyState::idle);
    // Return commits the typed text, which starts the check at once.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(s.state(), OnboardingKeyState::validating);
    settle();
    ASSERT_EQ(provider.received().size(), 1u);
    EXPECT_EQ(provider.received()[0].authorization, "Bearer " + key);
    EXPECT_EQ(keyring.items[keyService], key);

    const std::string other = "gsk_pastedpasted5678";
    field->clear();
    QApplication::clipboard()->setText(QString::fromStdString(other));
    // Pasting puts the whole key in with one edit, so a check starts with no Return; once it
    // settles, the stored key becomes other.
    QTest::keySequence(field, QKeySequence::Paste);
    EXPECT_EQ(s.state(), OnboardingKeyState::validating) << "a paste is whole at once";
    settle();
    ASSERT_EQ(provider.received().size(), 2u);
    EXPECT_EQ(keyring.items[keyService], other);
}

TEST_F(KeyStep, VerdictsShowTheirLines) {
    struct Case {
        int status;
        OnboardingKeyState state;
        const char* message;
    } cases[] = {{401, OnboardingKeyState::rejected, "engine.key.error.rejected"},
                 {403, OnboardingKeyState::rejected, "engine.key.error.rejected"},
                 {500, OnboardingKeyState::unreachable, "engine.key.error.unreachable"}};
    auto& s = make();
    // Each case scripts one reply, commits the key and settles: 401 and 403 end rejected and 500
    // ends unreachable.
    for (const auto& c : cases) {
        provider.add(Scripted{c.status, "{}"});
        s.commitText(QString::fromStdString(key));
        settle();
        EXPECT_EQ(s.state(), c.state) << c.status;
        EXPECT_EQ(s.feedbackText(), Lq(c.message)) << c.status;
        // Every line of the message shows: the line is as tall as its text at its width.
        QApplication::processEvents();
        // The feedback line is the KitLabel under feedbackHost. Its height must reach
        // heightForWidth at its width, and it must lie inside the host, so a message that wraps is
        // not clipped.
        auto* line = s.feedbackHost()->findChild<KitLabel*>();
        ASSERT_NE(line, nullptr);
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << c.status;
        EXPECT_TRUE(s.feedbackHost()->rect().contains(line->geometry())) << c.status;
        // No verdict here writes a key to the keyring or removes one.
        EXPECT_TRUE(keyring.items.empty()) << "nothing stored or deleted";
        // An empty commit trims to nothing and puts the step back to idle before the next case.
        s.commitText("");
    }
}

// An address the cloud will not use: the key is not sent anywhere, not called refused, not
// stored, and the line names the setting and why.
TEST_F(KeyStep, AnUnusableCloudAddressSendsNothingAndSaysWhy) {
    // The address is the provider's own running server with /v1 added, yet no request arrives
    // there, so the step judges the address before it sends anything.
    platform::core::Defaults::standard().setString(std::string(kit::GroqWire::apiBaseSetting),
                                                   provider.server.base() + "/v1");
    auto& s = make();
    s.commitText(QString::fromStdString(key));
    settle();
    EXPECT_EQ(s.state(), OnboardingKeyState::unreachable);
    EXPECT_EQ(s.feedbackText().toStdString(),
              formatText(L("cloud.address.unusable"), {"cloudAPIBaseURL", L("cloud.address.path")}));
    EXPECT_TRUE(provider.received().empty());
    EXPECT_TRUE(keyring.items.empty());
}

TEST_F(KeyStep, ValidatingLocksTheFieldAndEditsAreIgnored) {
    auto& s = make();
    // setState is called directly, with no check behind it. Validating disables the text field,
    // dims it to 0.45 and shows the validating line, and edits then leave the state alone.
    s.setState(OnboardingKeyState::validating);
    EXPECT_FALSE(s.keyField()->textField->isEnabled());
    EXPECT_DOUBLE_EQ(s.keyFieldOpacity(), 0.45);
    EXPECT_EQ(s.feedbackText(), Lq("engine.key.validating"));
    s.textDidChange("hello");
    EXPECT_EQ(s.state(), OnboardingKeyState::validating);
    // Any other state, here rejected, re-enables the field at full opacity.
    s.setState(OnboardingKeyState::rejected);
    EXPECT_TRUE(s.keyField()->textField->isEnabled());
    EXPECT_DOUBLE_EQ(s.keyFieldOpacity(), 1.0);
}

TEST_F(KeyStep, EveryStateLetsTheUserGoOnOrSkip) {
    auto& s = make();
    int advanced = 0;
    s.onAdvanceRequested = [&] { ++advanced; };
    // In every state in allCases, Continue (first button) and Skip (second) each call
    // onAdvanceRequested once, so advanced grows by two per state and no state blocks the step.
    for (auto state : kit::OnboardingKeyStates::allCases) {
        s.setState(state);
        const std::string name(kit::OnboardingKeyStates::rawValue(state));
        EXPECT_TRUE(s.canContinue()) << name;
        const auto footer = s.footer();
        ASSERT_EQ(footer.buttons.size(), 2u) << name;
        EXPECT_EQ(footer.buttons[1].title, Lq("onboarding.key.skip")) << name;
        const int before = advanced;
        footer.buttons[0].action();
        footer.buttons[1].action();
        EXPECT_EQ(advanced, before + 2) << name << ": Continue and Skip both move on";
    }
}

TEST_F(KeyStep, SkipDuringACheckDropsItsVerdictAndComingBackFreesTheField) {
    // The reply takes 200 ms, so the step is still validating when Skip is pressed and the footer
    // is read.
    provider.add(Scripted{200, "{}", std::nullopt, std::chrono::milliseconds(200)});
    auto& s = make();
    int advanced = 0;
    s.onAdvanceRequested = [&] { ++advanced; };
    s.commitText(QString::fromStdString(key));
    const auto footer = s.footer();
    ASSERT_EQ(footer.kind, OnboardingFooter::Kind::custom);
    ASSERT_EQ(footer.buttons.size(), 2u);
    EXPECT_EQ(footer.buttons[0].title, Lq("onboarding.continue"));
    EXPECT_EQ(footer.buttons[0].style, VLButton::Style::primary);
    EXPECT_EQ(footer.buttons[1].title, Lq("onboarding.key.skip"));
    EXPECT_EQ(footer.caption, Lq("onboarding.key.skipped.caption"));
    footer.buttons[1].action();
    EXPECT_EQ(advanced, 1);
    // stepWillDisappear abandons the running check: after 400 ms, well past the 200 ms reply, the
    // state is still validating and nothing is stored.
    s.stepWillDisappear();
    pumpUntil([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_EQ(s.state(), OnboardingKeyState::validating) << "the verdict was dropped";
    EXPECT_TRUE(keyring.items.empty());
    // stepDidAppear clears the leftover validating state to idle and unlocks the field.
    s.stepDidAppear();
    EXPECT_EQ(s.state(), OnboardingKeyState::idle);
    EXPECT_TRUE(s.keyField()->textField->isEnabled());
}

TEST_F(KeyStep, AnAcceptedKeyTheKeyringDidNotKeepIsNotShownAsAccepted) {
    auto& s = make();
    // The check itself goes through, but writing to the keyring fails as unavailable. The feedback
    // then joins the not-saved line with the keychain's own reason, has no check mark, and the
    // state is anything but accepted.
    keyring.failure = platform::core::KeychainError{platform::core::KeychainError::Kind::unavailable, "none"};
    s.commitText(QString::fromStdString(key));
    settle();
    EXPECT_NE(s.state(), OnboardingKeyState::accepted);
    EXPECT_TRUE(s.feedbackText().contains(Lq("engine.key.error.notSaved")));
    EXPECT_TRUE(s.feedbackText().contains(Lq("cloud.keychain.unavailable")));
    EXPECT_FALSE(s.feedbackText().startsWith(QString::fromUtf8("\u2713")));
}

TEST_F(KeyStep, AStoredKeyStartsAcceptedWithoutACheckAndEveryStateRenders) {
    // Seeded before make, so the step finds the key as it is built.
    keyring.items[keyService] = "gsk_storedstored9876";
    auto& s = make();
    EXPECT_EQ(s.state(), OnboardingKeyState::accepted);
    EXPECT_EQ(s.feedbackText(), QString::fromUtf8("\u2713 gsk_\u20269876"));
    // The stored key is never put back into the field; only its short accepted line shows.
    EXPECT_TRUE(s.keyField()->textField->text().isEmpty());
    EXPECT_TRUE(provider.received().empty());
    // Each state is set directly and rendered to a PNG under "models", named key-step- plus the
    // state's raw value.
    for (auto state : kit::OnboardingKeyStates::allCases) {
        s.setState(state);
        QApplication::processEvents();
        testsupport::renderPng(*host, "models",
                               "key-step-" + std::string(kit::OnboardingKeyStates::rawValue(state)));
    }
}

// ---- The model step ----

namespace {

class ModelStep : public ::testing::Test {
protected:
    // Shared with the step through setLocalService. Tests edit onDisk, before make or midway, to
    // say which models are present.
    std::shared_ptr<FakeLocalService> local = std::make_shared<FakeLocalService>();
    std::unique_ptr<ChromaFillView> host;
    std::unique_ptr<ModelStepVC> step;
    std::vector<std::string> selected, started;

    void SetUp() override { modeltests::setUpWidgets(); }
    // Builds a step for memory bytes with a "cpu" hardware description, optionally without a local
    // service, wires both callbacks to the vectors and hosts the view. It does not clear selected
    // or started, so names from an earlier make in the same test stay.
    ModelStepVC& make(std::uint64_t memory, bool withService = true) {
        step = std::make_unique<ModelStepVC>(ModelHardware{memory, "cpu"});
        if (withService) step->setLocalService(local);
        step->onModelSelected = [this](const std::string& n) { selected.push_back(n); };
        step->onStartDownload = [this](const std::string& n) { started.push_back(n); };
        host = std::make_unique<ChromaFillView>();
        hostStep(*host, step->view());
        return *step;
    }
    // Badge texts are compared in upper case: the localized string for k passed through
    // Text::uppercased.
    static QString upper(const char* k) { return QString::fromStdString(platform::core::Text::uppercased(L(k))); }
};

}  // namespace

TEST_F(ModelStep, TheRecommendedModelIsPreselectedAndBadged) {
    // 8ULL << 30 is 8 GiB (8589934592 bytes) and expects base; 16 GiB expects medium. Exactly one
    // of the three rows is selected and badged, and its badge reads the recommended text in upper
    // case.
    for (auto [memory, name] : std::vector<std::pair<std::uint64_t, std::string>>{{8ULL << 30, "base"}, {16ULL << 30, "medium"}}) {
        auto& s = make(memory);
        EXPECT_EQ(s.selectedModelName(), name);
        EXPECT_TRUE(s.canContinue());
        ASSERT_EQ(s.rows().size(), 3u);
        for (auto& [rowName, row] : s.rows()) {
            EXPECT_EQ(row->isSelected(), rowName == name) << rowName;
            EXPECT_EQ(row->badge()->isVisibleTo(row), rowName == name) << rowName;
        }
        EXPECT_EQ(s.rows().at(name)->badge()->text(), upper("model.recommended"));
    }
}

TEST_F(ModelStep, ADownloadedRecommendedModelHidesTheArea) {
    // With base already on disk, the recommended row's badge reads downloaded instead, and the
    // download area is hidden.
    local->onDisk = {{"base", 1}};
    auto& s = make(8ULL << 30);
    EXPECT_EQ(s.rows().at("base")->badge()->text(), Lq("onboarding.model.downloaded"));
    EXPECT_FALSE(s.progressAreaView()->isVisibleTo(s.view()));
}

TEST_F(ModelStep, DownloadingALargeModel) {
    auto& s = make(8ULL << 30);
    testsupport::renderPng(*host, "models", "model-step-prompt");
    int canContinueChanged = 0;
    s.onCanContinueChanged = [&] { ++canContinueChanged; };
    // A click inside the large-v3_turbo row selects it and reports it once through onModelSelected
    // and once through onCanContinueChanged. The hint then names the model and its size.
    QTest::mouseClick(s.rows().at("large-v3_turbo"), Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(selected, std::vector<std::string>{"large-v3_turbo"});
    EXPECT_EQ(canContinueChanged, 1);
    EXPECT_EQ(s.downloadHintLabel()->text(), QString::fromUtf8("Large v3 Turbo \u00b7 ~1.6GB"));
    EXPECT_TRUE(s.downloadButton()->isVisibleTo(s.view()));

    // Pressing download reports the model once, hides the button and shows an indeterminate bar
    // with an empty percent until the first progress arrives.
    QTest::mouseClick(s.downloadButton(), Qt::LeftButton, {}, s.downloadButton()->rect().center());
    EXPECT_EQ(started, std::vector<std::string>{"large-v3_turbo"});
    EXPECT_EQ(s.progressModelLabel()->text().toStdString(), formatText(L("onboarding.model.downloading"), {"Large v3 Turbo"}));
    EXPECT_TRUE(s.progressBar()->isIndeterminate());
    EXPECT_EQ(s.progressLabel()->text(), QString());
    EXPECT_FALSE(s.downloadButton()->isVisibleTo(s.view()));

    // Another selection and another press while large-v3_turbo downloads start nothing.
    s.selectModel("medium");
    s.startDownloadTapped();
    EXPECT_EQ(started.size(), 1u) << "a second press does nothing while a download runs";

    // The percent is cut, not rounded: 0.426 shows 42% and 0.999 shows 99%, so 100% appears only
    // at 1.0. Any number makes the bar determinate.
    for (auto [value, text] : std::vector<std::pair<double, const char*>>{{0.426, "42%"}, {0.999, "99%"}, {1.0, "100%"}}) {
        s.updateDownloadProgress("large-v3_turbo", value);
        EXPECT_EQ(s.progressLabel()->text(), text);
        EXPECT_FALSE(s.progressBar()->isIndeterminate());
    }
    s.updateDownloadProgress("large-v3_turbo", 0.426);
    testsupport::renderPng(*host, "models", "model-step-downloading");

    // NaN progress switches the label to the preparing line and the bar back to indeterminate with
    // no percent.
    s.updateDownloadProgress("large-v3_turbo", std::nan(""));
    EXPECT_EQ(s.progressModelLabel()->text(), Lq("onboarding.model.preparing"));
    EXPECT_TRUE(s.progressBar()->isIndeterminate());
    EXPECT_EQ(s.progressLabel()->text(), QString());

    s.selectModel("large-v3_turbo");
    // The model is put on disk before markModelReady, which ends the download, hides the progress
    // area and badges the row as downloaded.
    local->onDisk["large-v3_turbo"] = 1;
    s.markModelReady("large-v3_turbo");
    EXPECT_FALSE(s.downloadingModel());
    EXPECT_FALSE(s.progressAreaView()->isVisibleTo(s.view()));
    EXPECT_EQ(s.rows().at("large-v3_turbo")->badge()->text(), Lq("onboarding.model.downloaded"));
}

TEST_F(ModelStep, AFailedDownloadBringsThePromptBackWithTheMessage) {
    auto& s = make(8ULL << 30);
    s.startDownloadTapped();
    ASSERT_EQ(s.downloadingModel(), "base");
    // A failure ends the download, brings the button back and shows the message in the hint as
    // given; pressing again starts the same model a second time.
    s.downloadFailed("base", "The network connection was lost.");
    EXPECT_FALSE(s.downloadingModel());
    EXPECT_TRUE(s.downloadButton()->isVisibleTo(s.view()));
    EXPECT_EQ(s.downloadHintLabel()->text(), "The network connection was lost.");
    s.startDownloadTapped();
    EXPECT_EQ(started, (std::vector<std::string>{"base", "base"})) << "the user can try again";
}

TEST_F(ModelStep, AFailureMessageShowsAsTypedInTheTooltip) {
    auto& s = make(8ULL << 30);
    // For each hostile name, a started and then failed download leaves the message in the hint's
    // tooltip. shownAsQtShowsIt must give the message back exactly, with loads at 0.
    for (const QString& message : testsupport::hostileNames()) {
        s.startDownloadTapped();
        s.downloadFailed("base", message.toStdString());
        const testsupport::ShownText shown = testsupport::shownAsQtShowsIt(s.downloadHintLabel()->toolTip());
        EXPECT_EQ(shown.text, message);
        EXPECT_EQ(shown.loads, 0);
    }
}

TEST_F(ModelStep, WithoutAServiceEveryModelNeedsADownload) {
    // Without a local service nothing counts as on disk. Only the recommended row, base at 8 GiB,
    // shows a badge, and the download button is visible once the step appears.
    auto& s = make(8ULL << 30, false);
    for (auto& [name, row] : s.rows()) EXPECT_EQ(row->badge()->isVisibleTo(row), name == "base");
    s.stepDidAppear();
    EXPECT_TRUE(s.downloadButton()->isVisibleTo(s.view()));
    // Selecting the row that is already selected still calls onModelSelected.
    s.selectModel("base");
    EXPECT_EQ(selected, std::vector<std::string>{"base"}) << "clicking the selected row reports it again";
}
