/*
 * Tests for CloudAvailability, which takes a stored engine choice from a defaults store and two
 * callbacks, one saying whether a key exists and one giving its masked form. From these, and from
 * reported cloud errors and recording outcomes, it derives a card state, a style row state,
 * whether the cloud is active and the last outcome. Each test builds the object through the
 * fixture, drives it with setters and outcome reports, and checks the derived states. The last
 * test checks that every operation calls each observer once, in the order they were added.
 */
#include "Zeduv/Engines/CloudAvailability.h"

#include "platform/core/Defaults.h"

#include <gtest/gtest.h>

using kit::CloudCardState;
using kit::CloudTranscriptionError;
using kit::EngineAttribution;
using kit::LastCloudOutcome;
using kit::StyleRowState;
using kit::TranscriptionEngineChoice;
using zeduv::CloudAvailability;

namespace {

// The key callbacks read hasKey and masked through the captured this on each call, so a test can
// change either after make() and the next state query follows it.
struct AvailabilityFixture : ::testing::Test {
    std::unique_ptr<platform::core::Defaults> defaults = platform::core::Defaults::inMemory();
    bool hasKey = true;
    std::optional<std::string> masked = "gsk_…abcd";
    int notifications = 0;

    // Builds a fresh object over the fixture's one defaults store, so a choice written by one
    // object is what the next one reads.
    std::unique_ptr<CloudAvailability> make() {
        auto a = std::make_unique<CloudAvailability>([this] { return hasKey; }, [this] { return masked; }, *defaults);
        // This observer is registered before any a test adds, so it runs first in each
        // notification.
        a->addObserver([this] { ++notifications; });
        return a;
    }
};

}  // namespace

TEST_F(AvailabilityFixture, TheChoiceIsCloudOnlyForTheExactStoredText) {
    // Absent, "local" and "Cloud" all read as local; only the exact lowercase "cloud" selects the
    // cloud, and case is not folded.
    for (const auto& [stored, expected] : std::vector<std::pair<std::optional<std::string>, TranscriptionEngineChoice>>{
             {std::nullopt, TranscriptionEngineChoice::local},
             {"local", TranscriptionEngineChoice::local},
             {"Cloud", TranscriptionEngineChoice::local},
             {"cloud", TranscriptionEngineChoice::cloud}}) {
        if (stored)
            defaults->setString("transcriptionEngine", *stored);
        else
            defaults->remove("transcriptionEngine");
        // A new object per row, made after the row's value is written, so each row reads its own
        // stored text.
        EXPECT_EQ(make()->choice(), expected) << stored.value_or("<absent>");
    }
    auto a = make();
    // setChoice writes the lowercase name back under the same defaults key that choice() reads.
    a->setChoice(TranscriptionEngineChoice::cloud);
    EXPECT_EQ(defaults->string("transcriptionEngine"), "cloud");
    a->setChoice(TranscriptionEngineChoice::local);
    EXPECT_EQ(defaults->string("transcriptionEngine"), "local");
}

TEST_F(AvailabilityFixture, ARejectedKeySwitchesTheCloudOffUntilTheKeyChanges) {
    auto a = make();
    a->setChoice(TranscriptionEngineChoice::cloud);
    EXPECT_TRUE(a->isCloudActive());
    // A rejected key turns the cloud off even though the stored choice is still cloud.
    a->noteCloudOutcome(CloudTranscriptionError::keyRejected);
    EXPECT_FALSE(a->isCloudActive());
    EXPECT_EQ(a->cardState(), CloudCardState::keyRejected());
    // A fallback recorded after a rejection reads as a key-rejected fallback, not as a degraded
    // one.
    a->recordOutcome(EngineAttribution::cloudFailedLocal("Whisper Small"));
    EXPECT_EQ(a->lastOutcome(), LastCloudOutcome::fellBackKeyRejected());
    // keyChanged clears the rejection; the card then shows the active state with the text from the
    // masked callback.
    a->keyChanged();
    EXPECT_TRUE(a->isCloudActive());
    EXPECT_EQ(a->cardState(), CloudCardState::active(*masked));
}

TEST_F(AvailabilityFixture, OutcomeTransitions) {
    auto a = make();
    a->setChoice(TranscriptionEngineChoice::cloud);

    // A provider limit, unlike a rejected key, leaves the cloud active.
    a->noteCloudOutcome(CloudTranscriptionError::providerLimit);
    EXPECT_TRUE(a->isCloudActive());
    a->recordOutcome(EngineAttribution::cloudFailedLocal("Whisper Small"));
    EXPECT_EQ(a->lastOutcome(), LastCloudOutcome::fellBackProviderLimit());
    EXPECT_EQ(a->cardState(), CloudCardState::providerLimit());
    a->recordOutcome(EngineAttribution::cloud());
    EXPECT_EQ(a->lastOutcome(), LastCloudOutcome::succeeded());

    // Noting offline alone leaves the last outcome as succeeded; the card turns degraded, naming
    // the fallback model, once the fallback is recorded.
    a->noteCloudOutcome(CloudTranscriptionError::offline);
    EXPECT_EQ(a->lastOutcome(), LastCloudOutcome::succeeded());
    a->recordOutcome(EngineAttribution::cloudFailedLocal("Whisper Small"));
    EXPECT_EQ(a->cardState(), CloudCardState::degraded("Whisper Small"));
    // A purely local recording leaves the last outcome unchanged, so it still names the earlier
    // fallback model.
    a->recordOutcome(EngineAttribution::local("Whisper Base"));
    EXPECT_EQ(a->lastOutcome(), LastCloudOutcome::fellBackDegraded("Whisper Small"));
    // A cloud call noted with no error sets the last outcome to succeeded without any
    // recordOutcome.
    a->noteCloudOutcome(std::nullopt);
    EXPECT_EQ(a->lastOutcome(), LastCloudOutcome::succeeded());

    // Here noting alone, with no recorded outcome, moves the last outcome to the provider-limit
    // fallback.
    a->noteCloudOutcome(CloudTranscriptionError::keyRejected);
    a->noteCloudOutcome(CloudTranscriptionError::providerLimit);  // the other of the two replaces it
    EXPECT_EQ(a->lastOutcome(), LastCloudOutcome::fellBackProviderLimit());

    // Switching to local gives the inactive card, still carrying the masked key.
    a->setChoice(TranscriptionEngineChoice::local);
    EXPECT_EQ(a->cardState(), CloudCardState::inactive(*masked));
    EXPECT_FALSE(a->isCloudActive());
}

TEST_F(AvailabilityFixture, CardAndStyleRowsFollowKeyAndFlags) {
    auto a = make();
    a->setChoice(TranscriptionEngineChoice::cloud);
    // The key callback now says no key while the stored choice stays cloud.
    hasKey = false;
    // While the validating flag is set, the validating card takes precedence over the no-key card.
    a->setValidating(true);
    EXPECT_EQ(a->cardState(), CloudCardState::validating());
    a->setValidating(false);
    EXPECT_EQ(a->cardState(), CloudCardState::noKey());
    EXPECT_FALSE(a->isCloudActive());
    EXPECT_EQ(a->styleRowState(), StyleRowState::noKey);

    hasKey = true;
    // A key with no masked form still gives the no-key card, yet the cloud counts as active and
    // the style row is enabled: the card needs the masked text, activity only the key.
    masked.reset();  // a stored text too short to mask
    EXPECT_EQ(a->cardState(), CloudCardState::noKey());
    EXPECT_TRUE(a->isCloudActive());
    EXPECT_EQ(a->styleRowState(), StyleRowState::enabled);

    a->setSoftError(true);
    EXPECT_EQ(a->styleRowState(), StyleRowState::errorFallback);
    // Applying outranks the soft error: with both flags set, the row shows applying.
    a->setApplying(true);
    EXPECT_EQ(a->styleRowState(), StyleRowState::applying);
}

TEST_F(AvailabilityFixture, EveryOperationNotifiesEachObserverOnceInOrder) {
    auto a = make();
    std::vector<int> order;
    a->addObserver([&] { order.push_back(1); });
    a->addObserver([&] { order.push_back(2); });
    // Resets the count so that only the seven operations below are counted.
    notifications = 0;
    a->setChoice(TranscriptionEngineChoice::cloud);
    a->noteCloudOutcome(CloudTranscriptionError::serverError);  // changes nothing, still notifies
    a->recordOutcome(EngineAttribution::local("m"));
    a->keyChanged();
    // Setting a flag to the value it already holds still notifies.
    a->setValidating(false);
    a->setApplying(false);
    a->setSoftError(false);
    EXPECT_EQ(notifications, 7);
    // Seven operations times the two added observers gives 14 entries, alternating 1 then 2.
    EXPECT_EQ(order.size(), 14u);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], int(i % 2) + 1);
}
