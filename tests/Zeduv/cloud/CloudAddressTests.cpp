// A setting "cloudAPIBaseURL" that the cloud cannot use (plain http to another host, a base
// with a path) is never replaced by another host: every cloud call sends nothing at all (the
// session starts no request, so no name is looked up), the key check is no verdict on the key,
// and the cloud state turns the cloud off and says so once.
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Engines/GroqKeyStore.h"
#include "Zeduv/Engines/GroqKeyValidator.h"
#include "Zeduv/Engines/GroqTranscriptionEngine.h"
#include "Zeduv/Rewriting/GroqFormattingEngine.h"

#include "FakeProvider.h"
#include "platform/core/Logging.h"

#include <gtest/gtest.h>

#include <algorithm>

using kit::CloudAddressProblem;
using testsupport::FakeProvider;
using testsupport::MemoryKeyring;
using zeduv::CloudAvailability;
using zeduv::GroqKeyStore;

namespace {

using namespace std::chrono_literals;

const std::string workingKey = "gsk_working-key-0123456789";
const std::string pastedKey = "gsk_pasted-key-9876543210";

struct UnusableAddress {
    std::string base;
    CloudAddressProblem problem;
};

struct AddressFixture : ::testing::Test {
    FakeProvider provider;
    MemoryKeyring keyring;
    std::shared_ptr<platform::core::HttpSession> session =
        std::make_shared<platform::core::HttpSession>(platform::core::HttpSession::Options{400ms, 5s, "ZeduvTest"});
    std::vector<std::string> lines;

    void SetUp() override {
        platform::core::Log::setSink([this](const std::string& l) { lines.push_back(l); });
    }
    void TearDown() override { platform::core::Log::setSink(nullptr); }

    // Plain http to a host that is not this machine, and the provider's own address with a path.
    std::vector<UnusableAddress> unusable() {
        return {{"http://cloud.invalid:9", CloudAddressProblem::plainHTTP},
                {provider.server.base() + "/v1", CloudAddressProblem::path}};
    }
    static void setBase(const std::string& base) {
        platform::core::Defaults::standard().setString(std::string(kit::GroqWire::apiBaseSetting), base);
    }
    long told() const {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("\"cloudAPIBaseURL\" cannot be used") != std::string::npos;
        });
    }
};

}  // namespace

TEST_F(AddressFixture, NoCloudCallLeavesForAnotherHost) {
    keyring.items[GroqKeyStore::defaultService] = workingKey;
    for (const auto& [base, problem] : unusable()) {
        SCOPED_TRACE(base);
        setBase(base);
        std::vector<std::optional<kit::CloudTranscriptionError>> outcomes;
        zeduv::GroqTranscriptionEngine engine([] { return kit::CloudKey(std::optional(workingKey)); }, session,
                                              std::make_shared<kit::HallucinationFilter>(std::nullopt),
                                              kit::ConfidenceThresholds::cloud,
                                              [&](std::optional<kit::CloudTranscriptionError> e) { outcomes.push_back(e); });
        engine.warmSession();
        auto text = engine.transcribe(kit::AudioSamples(1600, 0.25f), "en", {}, platform::core::CancellationToken());
        ASSERT_FALSE(text);
        EXPECT_EQ(zeduv::GroqTranscriptionEngine::cloudError(text.error()), kit::CloudTranscriptionError::unusableAddress);
        EXPECT_EQ(outcomes, (std::vector<std::optional<kit::CloudTranscriptionError>>{
                                kit::CloudTranscriptionError::unusableAddress}));

        zeduv::GroqFormattingEngine formatter([] { return kit::CloudKey(std::optional(workingKey)); }, session);
        auto styled = formatter.format("hello there", "Be brief.", {}, platform::core::CancellationToken());
        ASSERT_FALSE(styled);
        EXPECT_EQ(styled.error(), kit::FormattingCloudError::unusableAddress);

        // The key check cannot ask: no verdict on the key, and the working key stays.
        zeduv::GroqKeyValidator validator(*session);
        EXPECT_EQ(validator.validate(pastedKey), kit::GroqKeyVerdict::unreachable);
        const auto replacement = GroqKeyStore().checkAndStore(pastedKey, validator, platform::core::CancellationToken());
        EXPECT_EQ(replacement.verdict, kit::GroqKeyVerdict::unreachable);
        EXPECT_FALSE(replacement.stored);
        EXPECT_EQ(keyring.items[GroqKeyStore::defaultService], workingKey);

        EXPECT_EQ(session->requestCount(), 0u) << "no request was started: no name looked up, no connection";
        EXPECT_TRUE(provider.received().empty());
    }
}

TEST_F(AddressFixture, TheCloudIsOffShownUnusableAndToldOnce) {
    CloudAvailability availability([] { return true; }, [] { return std::optional<std::string>("gsk_…abcd"); },
                                   platform::core::Defaults::standard());
    availability.setChoice(kit::TranscriptionEngineChoice::cloud);
    EXPECT_TRUE(availability.isCloudActive()) << "the provider's own address";

    for (const auto& [base, problem] : unusable()) {
        SCOPED_TRACE(base);
        lines.clear();
        setBase(base);
        EXPECT_EQ(availability.addressProblem(), problem);
        for (int dictation = 0; dictation < 3; ++dictation) EXPECT_FALSE(availability.isCloudActive());
        EXPECT_EQ(availability.cardState(), kit::CloudCardState::addressUnusable(problem));
        EXPECT_EQ(told(), 1) << "once, however often the cloud is asked";
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines[0].starts_with("⚠️ ")) << lines[0];
        EXPECT_NE(lines[0].find(std::string(kit::reason(problem))), std::string::npos) << lines[0];

        setBase(provider.server.base());
        EXPECT_TRUE(availability.isCloudActive()) << "mended, the cloud is back";
        EXPECT_EQ(availability.cardState(), kit::CloudCardState::active("gsk_…abcd"));
    }

    // Unset, the public default is the address; with the local engine chosen nothing is told.
    platform::core::Defaults::standard().remove(std::string(kit::GroqWire::apiBaseSetting));
    EXPECT_FALSE(availability.addressProblem());
    lines.clear();
    setBase("http://cloud.invalid:9");
    availability.setChoice(kit::TranscriptionEngineChoice::local);
    EXPECT_EQ(availability.cardState(), kit::CloudCardState::inactive("gsk_…abcd"));
    EXPECT_EQ(told(), 0);
}
