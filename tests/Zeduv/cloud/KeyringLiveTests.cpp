// The cloud key in a real gnome-keyring on a private session bus (a child copy of this
// binary, KeyringChild.h): stored with secret-tool as the README shows, read by the cloud
// engine off the main thread, then with the keyring locked and unlocked again.
#include "FakeProvider.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Engines/GroqKeyStore.h"
#include "Zeduv/Engines/GroqTranscriptionEngine.h"
#include "platform/core/http/KeyringChild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;
using kit::CloudTranscriptionError;

namespace {

const std::string liveKey = "gsk_live-key-0123456789";

}  // namespace

TEST(KeyringLive, ALockedKeyringIsNoRejectionAndAStoredLineBreakIsNoPartOfTheKey) {
    if (!keyringchild::inside("live")) return;
    testsupport::FakeProvider provider;
    // As the README shows it, and as users type it: printf's line break is stored too.
    ASSERT_EQ(std::system(("printf '" + liveKey + "\\n' | secret-tool store --label='Zeduv API key' service " +
                           zeduv::GroqKeyStore::defaultService)
                              .c_str()),
              0);
    zeduv::GroqKeyStore store;
    ASSERT_TRUE(store.hasKey());
    EXPECT_EQ(store.masked(), "gsk_\u20266789");

    zeduv::CloudAvailability availability([&] { return store.hasKey(); }, [&] { return store.masked(); },
                                          platform::core::Defaults::standard());
    availability.setChoice(kit::TranscriptionEngineChoice::cloud);
    auto session =
        std::make_shared<platform::core::HttpSession>(platform::core::HttpSession::Options{2s, 5s, "ZeduvTest"});
    zeduv::GroqTranscriptionEngine engine([&] { return store.key(); }, session, nullptr, kit::ConfidenceThresholds::cloud,
                                          [&](std::optional<CloudTranscriptionError> e) { availability.noteCloudOutcome(e); });
    // As a dictation runs it: on a thread of its own, never the main thread.
    auto dictate = [&] {
        std::optional<kit::TranscriptionResult> result;
        std::thread([&] {
            result = engine.transcribe(kit::AudioSamples(1600, 0.2f), "en", {}, platform::core::CancellationToken());
        }).join();
        return *result;
    };

    provider.add({200, R"({"text":" first"})"});
    auto first = dictate();
    ASSERT_TRUE(first) << first.error().description();
    ASSERT_EQ(provider.received().size(), 1u);
    EXPECT_EQ(provider.received()[0].authorization, "Bearer " + liveKey) << "the line break stays in the keyring";

    ASSERT_TRUE(keyringchild::lockKeyring());
    auto locked = dictate();
    ASSERT_FALSE(locked);
    EXPECT_EQ(zeduv::GroqTranscriptionEngine::cloudError(locked.error()), CloudTranscriptionError::keyringLocked);
    EXPECT_EQ(provider.received().size(), 1u) << "nothing sent";
    EXPECT_TRUE(store.hasKey()) << "the key is still there";
    EXPECT_TRUE(availability.isCloudActive()) << "a locked keyring is no rejection";
    EXPECT_EQ(availability.cardState(), kit::CloudCardState::keyringLocked());

    ASSERT_TRUE(keyringchild::unlockKeyring());
    provider.add({200, R"({"text":" again"})"});
    auto again = dictate();
    ASSERT_TRUE(again) << again.error().description();
    EXPECT_EQ(*again, "again");
    EXPECT_EQ(availability.cardState(), kit::CloudCardState::active("gsk_\u20266789"));
}
