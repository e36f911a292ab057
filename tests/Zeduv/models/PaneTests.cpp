/*
 * Drives the engine settings pane with a hand-set local service, a cloud state over the in-memory
 * keyring and a fake provider that returns scripted HTTP answers. The EnginePane fixture builds a
 * shown ModelSettingsViewController wired to these fakes and records the model callbacks it fires.
 * Tests paste keys, click buttons or push service states, then pump the main queue and Qt events
 * until the key check stops. They then read back the keyring, the stored engine choice and the
 * cards, and some render the pane to images or measure text contrast from pixels.
 */
#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLBanner.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLGroupHeader.h"
#include "Zeduv/Interface/VLProgressBar.h"
#include "Zeduv/Models/CloudEngineCardView.h"
#include "Zeduv/Models/CloudKeyCheck.h"
#include "Zeduv/Models/CloudKeyPage.h"
#include "Zeduv/Models/ModelCardView.h"
#include "Zeduv/Models/ModelPaneBinding.h"
#include "Zeduv/Models/ModelSettingsViewController.h"

#include "ModelsTestSupport.h"
#include "Zeduv/cloud/FakeProvider.h"
#include "support/RenderPng.h"
#include "support/TextContrast.h"
#include "kit/EngineAttribution.h"

#include <QTest>

#include <atomic>
#include <future>

#include <gtest/gtest.h>

using namespace zeduv;
using modeltests::FakeLocalService;
using modeltests::Lq;
using modeltests::pumpUntil;
using testsupport::FakeProvider;
using testsupport::MemoryKeyring;
using testsupport::Scripted;

namespace {

// Every test reads and writes the keyring entry under the key store's default service name.
const std::string service = GroqKeyStore::defaultService;
// This key passes the local format check, so pasting it leads to a request, unlike plain text such
// as "hello".
const QString validKey = "gsk_abcdefghijklmnop1234";

class EnginePane : public ::testing::Test {
protected:
    FakeProvider provider;  // first: it puts in-memory defaults in place
    MemoryKeyring keyring;
    // The pane shares this fake, so tests change its fields and then ask the pane to rebuild or to
    // follow the new state.
    std::shared_ptr<FakeLocalService> local = std::make_shared<FakeLocalService>();
    std::shared_ptr<CloudAvailability> availability;
    // The pane is held by pointer so that a test can destroy it while a check is still running.
    std::unique_ptr<ModelSettingsViewController> pane;
    // These record the names passed to the pane's select, delete and cancel callbacks, in call
    // order.
    std::vector<std::string> selected, deleted, cancelled;

    void SetUp() override {
        modeltests::setUpWidgets();
        availability = modeltests::makeAvailability();
        ModelSettingsViewController::Dependencies deps;
        // Exactly 8 GiB, which the hint shows as "8" and which recommends base.
        deps.hardware = ModelHardware{8ULL << 30, "Test CPU"};
        pane = std::make_unique<ModelSettingsViewController>(deps);
        pane->setLocalService(local);
        pane->setCloudAvailability(availability);
        pane->onModelSelect = [this](const std::string& n) { selected.push_back(n); };
        pane->onModelDelete = [this](const std::string& n) { deleted.push_back(n); };
        pane->onModelCancel = [this](const std::string& n) { cancelled.push_back(n); };
        // The pane is sized and shown so that visibility, geometry and rendered pixels are
        // meaningful.
        pane->view()->resize(600, 900);
        pane->view()->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // A check left running would finish inside the next test, so teardown waits for it and
        // also resets any opener a test installed.
        pumpUntil([] { return !CloudKeyCheck::isRunning(); });
        CloudKeyPage::setOpener(nullptr);
    }
    // Returns the stored engine choice, or an empty string when none is set.
    std::string choice() { return platform::core::Defaults::standard().string("transcriptionEngine").value_or(""); }
    QString errorText() {
        auto* card = pane->cloudCard();
        // Returns empty both when there is no cloud card and when its error label is hidden within
        // the card.
        return card && card->errorLabel()->isVisibleTo(card) ? card->errorLabel()->text() : QString();
    }
    void paste(const QString& text) {
        // Returns only after the asynchronous key check has finished.
        pane->handlePastedKey(text);
        pumpUntil([] { return !CloudKeyCheck::isRunning(); });
    }
    // Collects the tiers in the pane's card order, base first.
    std::vector<ModelRowTier> tiers() {
        std::vector<ModelRowTier> out;
        for (auto& [name, card] : pane->orderedCards()) out.push_back(card->state().tier);
        return out;
    }
};

}  // namespace

TEST_F(EnginePane, GroupsCardsAndTheHardwareHint) {
    EXPECT_EQ(pane->paneTitle(), Lq("settings.transcriptionEngine"));
    ASSERT_NE(pane->cloudCard(), nullptr);
    // Without a stored key the cloud card is noKey, and the three offered models are listed with
    // base first.
    EXPECT_EQ(pane->cloudCard()->state().kind(), kit::CloudCardState::Kind::noKey);
    ASSERT_EQ(pane->orderedCards().size(), 3u);
    EXPECT_EQ(pane->orderedCards()[0].first, "base");
    EXPECT_TRUE(pane->cards().at("base")->state().isRecommended) << "8 GiB recommends base";
    EXPECT_EQ(pane->hardwareHintLabel()->text().toStdString(), formatText(L("model.hardwareHint"), {"Test CPU", "8", "Base"}));
    testsupport::renderPng(*pane->view(), "models", "pane-cloud");
}

TEST_F(EnginePane, AnAcceptedKeyIsStoredAndChoosesTheCloud) {
    // The 150 ms delay keeps the check running long enough to observe validating. The stored key
    // and the Bearer header both equal the bare key, so the surrounding spaces and newline are
    // trimmed before use.
    provider.add(Scripted{200, R"({"data":[]})", std::nullopt, std::chrono::milliseconds(150)});
    pane->handlePastedKey("  " + validKey + "\n");
    EXPECT_TRUE(availability->validating());
    ASSERT_NE(pane->cloudCard(), nullptr);
    EXPECT_EQ(pane->cloudCard()->state().kind(), kit::CloudCardState::Kind::validating);
    EXPECT_TRUE(keyring.items.empty()) << "nothing is stored before the check";
    pumpUntil([] { return !CloudKeyCheck::isRunning(); });
    EXPECT_EQ(keyring.items[service], validKey.toStdString());
    EXPECT_EQ(choice(), "cloud");
    EXPECT_FALSE(availability->validating());
    EXPECT_EQ(pane->cloudCard()->state().kind(), kit::CloudCardState::Kind::active);
    ASSERT_EQ(provider.received().size(), 1u);
    EXPECT_EQ(provider.received()[0].authorization, "Bearer " + validKey.toStdString());
    EXPECT_EQ(errorText(), QString());
}

TEST_F(EnginePane, RefusedAndUnanswerablePastesSayWhyAndKeepTheStoredKey) {
    struct Case {
        const char* what;
        int status;
        const char* message;
    } cases[] = {
        {"rejected", 401, "engine.key.error.rejected"},
        {"server error", 500, "engine.key.error.unreachable"},
    };
    // Each case starts from an old key and the local choice. A 401 reads as rejected and a 500 as
    // unreachable, and neither replaces the key nor switches to the cloud.
    for (const auto& c : cases) {
        keyring.items[service] = "gsk_oldoldoldold9999";
        platform::core::Defaults::standard().setString("transcriptionEngine", "local");
        provider.add(Scripted{c.status, "{}"});
        paste(validKey);
        EXPECT_EQ(keyring.items[service], "gsk_oldoldoldold9999") << c.what;
        EXPECT_EQ(choice(), "local") << c.what;
        EXPECT_EQ(errorText(), Lq(c.message)) << c.what;
        EXPECT_FALSE(availability->validating()) << c.what;
    }
}

// An address the cloud will not use: the card says the cloud is unavailable and why, and a
// pasted key is neither sent anywhere, nor called refused, nor put in place of the working one.
TEST_F(EnginePane, AnUnusableCloudAddressIsShownAndAPasteIsNotSentAnywhere) {
    keyring.items[service] = "gsk_oldoldoldold9999";
    // A plain-http base address makes the card addressUnusable with the plainHTTP reason, and the
    // banner formats the setting name and that reason.
    platform::core::Defaults::standard().setString(std::string(kit::GroqWire::apiBaseSetting), "http://cloud.invalid:9");
    availability->setChoice(kit::TranscriptionEngineChoice::cloud);
    ASSERT_NE(pane->cloudCard(), nullptr);
    EXPECT_EQ(pane->cloudCard()->state(), kit::CloudCardState::addressUnusable(kit::CloudAddressProblem::plainHTTP));
    const QString why = QString::fromStdString(
        formatText(L("cloud.address.unusable"), {"cloudAPIBaseURL", L("cloud.address.plainHTTP")}));
    ASSERT_NE(pane->cloudCard()->banner(), nullptr);
    EXPECT_EQ(pane->cloudCard()->banner()->messageLabel()->text(), why);
    testsupport::renderPng(*pane->view(), "models", "pane-cloud-address-unusable");

    // The paste reports the same reason, sends nothing, keeps the old key and leaves the choice at
    // cloud.
    paste(validKey);
    EXPECT_EQ(keyring.items[service], "gsk_oldoldoldold9999");
    EXPECT_EQ(errorText(), why);
    EXPECT_EQ(choice(), "cloud");
    EXPECT_TRUE(provider.received().empty());
}

TEST_F(EnginePane, TextThatIsNoKeyIsRefusedWithoutARequest) {
    // Text failing the local format check is refused at once, and validating never turns on.
    paste("hello");
    EXPECT_EQ(errorText(), Lq("engine.key.error.notAGroqKey"));
    EXPECT_TRUE(provider.received().empty());
    EXPECT_FALSE(availability->validating());
}

TEST_F(EnginePane, WithoutAKeyringTheAcceptedKeyIsNotSavedAndTheReasonIsShown) {
    // Here the check succeeds but the save fails. The error joins the not-saved message with the
    // keyring's reason, and the engine does not switch to the cloud.
    keyring.failure = platform::core::KeychainError{platform::core::KeychainError::Kind::unavailable, "no service"};
    paste(validKey);
    EXPECT_TRUE(errorText().contains(Lq("engine.key.error.notSaved")));
    EXPECT_TRUE(errorText().contains(Lq("cloud.keychain.unavailable")));
    EXPECT_NE(choice(), "cloud");
}

TEST_F(EnginePane, OnlyTheNewestPasteActs) {
    keyring.items[service] = "gsk_oldoldoldold9999";
    // Answers are used in order: the first paste gets a 200 after 400 ms, the second an immediate
    // 401.
    provider.add(Scripted{200, "{}", std::nullopt, std::chrono::milliseconds(400)});
    provider.add(Scripted{401, "{}"});
    pane->handlePastedKey("gsk_firstfirstfirst111");
    // Waiting for the first request makes sure the second paste overtakes a check that is already
    // in flight.
    ASSERT_TRUE(pumpUntil([&] { return provider.received().size() == 1; }));  // the slow answer is on its way
    pane->handlePastedKey("gsk_secondsecond22222");
    pumpUntil([] { return !CloudKeyCheck::isRunning(); });
    // Pumping for 600 ms lets the late 200 arrive, and it must neither store the first key nor
    // replace the rejection shown.
    pumpUntil([] { return false; }, std::chrono::milliseconds(600));  // the first answer arrives late
    EXPECT_EQ(keyring.items[service], "gsk_oldoldoldold9999");
    EXPECT_EQ(errorText(), Lq("engine.key.error.rejected"));
    EXPECT_NE(choice(), "cloud");
    EXPECT_FALSE(availability->validating());
}

// While the keyring's prompt waits for the user (the write does not return), the pane keeps
// the cloud card, validating, on screen; once it is answered the card shows the key.
TEST_F(EnginePane, TheCloudCardStaysWhileTheKeyringPromptIsUnanswered) {
    // The save callback raises an atomic flag and then blocks on this shared future, holding the
    // save open until set_value is called.
    std::promise<void> answered;
    std::shared_future<void> answer = answered.get_future().share();
    std::atomic<bool> prompting{false};
    keyring.onSave = [&] {
        prompting = true;
        answer.wait();
    };
    provider.add(Scripted{200, R"({"data":[]})"});
    pane->handlePastedKey(validKey);
    ASSERT_TRUE(pumpUntil([&] { return prompting.load(); }));
    // After 300 ms more of events the card must still be visible, laid out taller than 40 px and
    // validating.
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    auto* card = pane->cloudCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(pane->engineHost()->isVisible());
    EXPECT_TRUE(card->isVisible());
    EXPECT_GT(card->height(), 40);
    EXPECT_EQ(card->state().kind(), kit::CloudCardState::Kind::validating);
    testsupport::renderPng(*pane->view(), "models", "pane-cloud-validating");
    // Answering lets the save return, so the check finishes and the card turns active.
    answered.set_value();
    ASSERT_TRUE(pumpUntil([] { return !CloudKeyCheck::isRunning(); }));
    ASSERT_NE(pane->cloudCard(), nullptr);
    EXPECT_TRUE(pane->cloudCard()->isVisible());
    EXPECT_EQ(pane->cloudCard()->state().kind(), kit::CloudCardState::Kind::active);
    // The callback captures this test's locals by reference, so it is cleared before they go out
    // of scope.
    keyring.onSave = nullptr;
}

TEST_F(EnginePane, ACheckOutlivesItsPaneAndStillClearsTheValidatingFlag) {
    // Destroying the pane during the delayed check must still let the check store the key, choose
    // the cloud and clear the shared validating flag.
    provider.add(Scripted{200, "{}", std::nullopt, std::chrono::milliseconds(150)});
    pane->handlePastedKey(validKey);
    ASSERT_TRUE(availability->validating());
    pane.reset();  // a language change builds a new pane
    pumpUntil([] { return !CloudKeyCheck::isRunning(); });
    EXPECT_FALSE(availability->validating());
    EXPECT_EQ(choice(), "cloud");
    EXPECT_EQ(keyring.items[service], validKey.toStdString());
}

TEST_F(EnginePane, DeletingTheKeyGoesLocalWithoutAsking) {
    // With a stored key and the cloud chosen the card is active. One click on delete empties the
    // keyring, sets the choice to local and returns the card to noKey.
    keyring.items[service] = validKey.toStdString();
    availability->setChoice(kit::TranscriptionEngineChoice::cloud);
    ASSERT_EQ(pane->cloudCard()->state().kind(), kit::CloudCardState::Kind::active);
    auto* del = pane->cloudCard()->deleteButton();
    QTest::mouseClick(del, Qt::LeftButton, {}, del->rect().center());
    EXPECT_TRUE(keyring.items.empty());
    EXPECT_EQ(choice(), "local");
    EXPECT_EQ(pane->cloudCard()->state().kind(), kit::CloudCardState::Kind::noKey);
}

TEST_F(EnginePane, GetKeyOpensTheHttpsKeysPage) {
    std::vector<QUrl> opened;
    // The opener is replaced so the click records the address instead of opening it, and returning
    // true reports success.
    CloudKeyPage::setOpener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    auto* get = pane->cloudCard()->keyRowButton();
    QTest::mouseClick(get, Qt::LeftButton, {}, get->rect().center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), "https://console.groq.com/keys");
    auto& defaults = platform::core::Defaults::standard();
    // A setting is taken only as https with the /keys path; plain http, another path or another
    // scheme all fall back to the default page.
    for (auto [setting, expected] : std::vector<std::pair<std::string, std::string>>{
             {"https://keys.example.org/keys", "https://keys.example.org/keys"},
             {"http://keys.example.org/keys", "https://console.groq.com/keys"},
             {"https://keys.example.org/other", "https://console.groq.com/keys"},
             {"javascript:alert(1)", "https://console.groq.com/keys"}}) {
        defaults.setString(CloudKeyPage::urlSetting, setting);
        EXPECT_EQ(CloudKeyPage::url().toString().toStdString(), expected) << setting;
    }
}

TEST_F(EnginePane, TiersFollowTheEngineChoice) {
    local->recognizer = true;
    // 145200000 bytes show as "145.2 MB", decimal megabytes. With the service ready and base on
    // disk, base is active.
    local->onDisk = {{"base", 145200000}};
    local->serviceState = ServiceState::ready();
    pane->rebuildModelList();
    EXPECT_EQ(tiers(), (std::vector<ModelRowTier>{ModelRowTier::active, ModelRowTier::idle, ModelRowTier::idle}));
    EXPECT_EQ(pane->cards().at("base")->state().sizeText, "145.2 MB");
    testsupport::renderPng(*pane->view(), "models", "pane-local");

    // Choosing the cloud with a stored key moves base to fallback.
    keyring.items[service] = validKey.toStdString();
    availability->setChoice(kit::TranscriptionEngineChoice::cloud);  // the observer rebuilds
    EXPECT_EQ(tiers(), (std::vector<ModelRowTier>{ModelRowTier::fallback, ModelRowTier::idle, ModelRowTier::idle}));
    // Recording a rejected-key outcome puts base back in the active tier.
    availability->noteCloudOutcome(kit::CloudTranscriptionError::keyRejected);
    EXPECT_EQ(tiers()[0], ModelRowTier::active) << "a rejected key counts as the local engine";
}

TEST_F(EnginePane, TheFallenBackCardKeepsItsRowsTogetherAtEveryWidth) {
    keyring.items[service] = validKey.toStdString();
    availability->setChoice(kit::TranscriptionEngineChoice::cloud);
    // A cloud failure that fell back to base puts the card into degraded, which carries a banner.
    availability->recordOutcome(kit::EngineAttribution::cloudFailedLocal("base"));
    CloudEngineCardView* card = pane->cloudCard();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->state().kind(), kit::CloudCardState::Kind::degraded);
    ASSERT_NE(card->banner(), nullptr);
    // At each width, row 1 is the privacy label and row 2 the banner, and visible rows sit 10 px
    // apart. The card's height also equals heightForWidth.
    for (int width : {600, 780, 460, 1200}) {
        pane->view()->resize(width, 900);
        QApplication::processEvents();
        const std::vector<QWidget*> rows = card->rows();
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows[1], static_cast<QWidget*>(card->privacyLabel()));
        EXPECT_EQ(rows[2], static_cast<QWidget*>(card->banner()));
        for (std::size_t i = 1; i < rows.size(); ++i) {
            if (!rows[i]->isVisibleTo(card)) continue;
            // QRect::bottom() is y + height - 1, so adding 1 gives the first pixel below the
            // previous row.
            EXPECT_EQ(rows[i]->y() - (rows[i - 1]->geometry().bottom() + 1), 10) << "row " << i << " at " << width;
        }
        EXPECT_EQ(card->height(), card->heightForWidth(card->width())) << width;
    }
    // The view is restored to the fixture width before rendering.
    pane->view()->resize(600, 900);
    QApplication::processEvents();
    testsupport::renderPng(*pane->view(), "models", "pane-degraded");
}

TEST_F(EnginePane, WithoutCloudStateTheFirstGroupHasNoCard) {
    // This pane gets the hardware and the service name but never receives a local service or cloud
    // state.
    ModelSettingsViewController bare(ModelSettingsViewController::Dependencies{ModelHardware{8ULL << 30, "x"}, {}, service});
    bare.view()->resize(600, 900);
    EXPECT_EQ(bare.cloudCard(), nullptr);
    // No empty host keeps the room of a card between the two groups.
    EXPECT_FALSE(bare.engineHost()->isVisibleTo(bare.view()));
    EXPECT_EQ(bare.orderedCards().size(), 3u) << "the offered models are listed without a service";
    // Without a local service no model counts as downloaded.
    for (auto& [name, card] : bare.orderedCards()) EXPECT_FALSE(card->state().isDownloaded);
}

TEST_F(EnginePane, ModelActions) {
    local->recognizer = true;
    // With base current and medium on disk, acting on medium deletes it, acting on the missing
    // model selects it, and acting on base does nothing.
    local->onDisk = {{"base", 1000}, {"medium", 2000}};
    pane->rebuildModelList();
    pane->actionModel("medium");
    pane->actionModel("large-v3_turbo");
    pane->actionModel("base");  // the current model on disk: nothing
    EXPECT_EQ(deleted, std::vector<std::string>{"medium"});
    EXPECT_EQ(selected, std::vector<std::string>{"large-v3_turbo"});

    // The current model that is not on disk can be downloaded from its button.
    local->onDisk.erase("base");
    local->recognizer = false;
    pane->actionModel("base");
    EXPECT_EQ(selected.back(), "base");

    pane->selectModel("base");  // the current model: nothing
    pane->selectModel("medium");
    EXPECT_EQ(selected.back(), "medium");

    selected.clear();
    // While medium loads at 30%, selecting or acting on another model does nothing, and acting on
    // medium cancels it.
    local->serviceState = ServiceState::loading("medium", 0.3);
    pane->updateServiceState(local->serviceState);
    pane->selectModel("large-v3_turbo");
    pane->actionModel("large-v3_turbo");
    EXPECT_TRUE(selected.empty()) << "nothing while the service loads";
    pane->actionModel("medium");
    EXPECT_EQ(cancelled, std::vector<std::string>{"medium"}) << "the tracked model's button cancels";
}

TEST_F(EnginePane, FollowingTheServiceRebuildsOrMovesTheBarInPlace) {
    local->recognizer = true;
    local->serviceState = ServiceState::loading("medium", 0.25);
    pane->updateServiceState(local->serviceState);
    ModelCardView* medium = pane->cards().at("medium");
    EXPECT_EQ(medium->state().phase, ModelCardPhase::downloading(0.25));

    // A new fraction keeps the same card and animates its bar, and the meta line shows 50 percent
    // with the size text.
    local->serviceState = ServiceState::loading("medium", 0.5);
    pane->updateServiceState(local->serviceState);
    EXPECT_EQ(pane->cards().at("medium"), medium) << "the same card";
    EXPECT_DOUBLE_EQ(medium->progressBar()->progress(), 0.5);
    EXPECT_TRUE(medium->progressBar()->animations().isAnimating(VLProgressBar::fillKey));
    EXPECT_EQ(medium->metaLabel()->text().toStdString(), formatText(L("model.downloadingMeta"), {"50", "~3.1GB"}));
    testsupport::renderPng(*pane->view(), "models", "pane-downloading");

    // For an absent and a NaN fraction alike, each pass first returns to 0.5; leaving that known
    // fraction then builds a new card in the preparing phase.
    for (auto progress : {std::optional<double>(), std::optional<double>(std::nan(""))}) {
        local->serviceState = ServiceState::loading("medium", 0.5);
        pane->updateServiceState(local->serviceState);
        local->serviceState = ServiceState::loading("medium", progress);
        pane->updateServiceState(local->serviceState);
        EXPECT_NE(pane->cards().at("medium"), medium);
        EXPECT_EQ(pane->cards().at("medium")->state().phase, ModelCardPhase::preparing());
        medium = pane->cards().at("medium");
    }

    ModelCardView* before = pane->cards().at("medium");
    pane->updateServiceState(ServiceState::idle());
    EXPECT_EQ(pane->cards().at("medium"), before) << "idle changes nothing";

    // Once the service is ready no model is tracked as downloading, and medium has no phase.
    local->serviceState = ServiceState::ready();
    pane->updateServiceState(local->serviceState);
    EXPECT_FALSE(pane->downloadingModel());
    EXPECT_EQ(pane->cards().at("medium")->state().phase, ModelCardPhase::none());
}

TEST_F(EnginePane, TheBindingInjectsAndRebuilds) {
    auto binding = modelPaneBinding();
    // make() builds the pane, and view() is called before inject so its widgets exist when the
    // services arrive.
    auto made = binding.make();
    auto* modelPane = dynamic_cast<ModelSettingsViewController*>(made.get());
    ASSERT_NE(modelPane, nullptr);
    made->view();
    SettingsServices services;
    // The services hand over the shared availability through a getter, and the pane's
    // onModelSelect forwards to the services' callback.
    services.cloudAvailabilityRef = [this] { return availability; };
    std::string chosen;
    services.onModelSelect = [&](const std::string& n) { chosen = n; };
    binding.inject(*made, services);
    EXPECT_EQ(modelPane->cloudAvailability(), availability);
    ASSERT_NE(modelPane->cloudCard(), nullptr);
    modelPane->onModelSelect("medium");
    EXPECT_EQ(chosen, "medium");
}

// Every text and glyph of the pane reads in both appearances: without a key, with the local
// model in use, with the cloud in use and fallen back; measured from pixels.
TEST_F(EnginePane, EveryTextAndGlyphReadsInBothAppearances) {
    // poorContrast returns an empty string when every text and glyph reads, and each step changes
    // the pane's state before measuring again.
    EXPECT_EQ(testsupport::poorContrast(*pane->view()), "") << "no key";
    local->recognizer = true;
    local->onDisk = {{"base", 145200000}};
    local->serviceState = ServiceState::ready();
    pane->rebuildModelList();
    EXPECT_EQ(testsupport::poorContrast(*pane->view()), "") << "local";
    keyring.items[service] = validKey.toStdString();
    availability->setChoice(kit::TranscriptionEngineChoice::cloud);
    EXPECT_EQ(testsupport::poorContrast(*pane->view()), "") << "cloud";
    availability->recordOutcome(kit::EngineAttribution::cloudFailedLocal("base"));
    EXPECT_EQ(testsupport::poorContrast(*pane->view()), "") << "fallen back";
    // While a model downloads the other cards are disabled and dimmed on purpose: not measured.
}
