/*
 * Checks the model logic behind the engine settings that needs no running service. It covers
 * reading and rounding machine memory, the hardware hint and the recommended model, and the
 * onboarding key state's raw names and verdict mapping. It also covers how load progress and list
 * inputs become model card phases and tiers. Each test calls static helpers or small value types
 * directly; only the hint and list tests set up widgets, for the localized strings and fonts.
 */
#include "Zeduv/Models/ModelCardState.h"
#include "Zeduv/Models/ModelHardware.h"
#include "Zeduv/Foundation/L.h"
#include "kit/ModelInfo.h"
#include "kit/OnboardingKeyState.h"

#include "ModelsTestSupport.h"

#include <gtest/gtest.h>

using namespace zeduv;
using kit::OnboardingKeyState;
namespace States = kit::OnboardingKeyStates;

// 16252928 kB is 16252928 × 1024 bytes, which lies between 15 GiB (15728640 kB) and 16 GiB
// (16777216 kB). Rounding up therefore gives 16 GiB, which is 17179869184 bytes, and that amount
// recommends medium.
TEST(ModelHardwareTest, MemTotalIsRoundedUpToWholeGiB) {
    // A 16 GiB machine reports a little less than 16 GiB in MemTotal.
    const std::string meminfo = "MemTotal:       16252928 kB\nMemFree:         1234 kB\n";
    const auto memory = kit::ModelInfo::physicalMemoryFromMemInfo(meminfo);
    EXPECT_EQ(memory, 17179869184ULL);
    EXPECT_EQ(kit::ModelInfo::recommended(memory).name, "medium");
    // Text without a MemTotal line yields 0, and an amount that is already a whole GiB is left as
    // it is.
    EXPECT_EQ(kit::ModelInfo::physicalMemoryFromMemInfo("MemFree: 1 kB\n"), 0u);
    EXPECT_EQ(kit::ModelInfo::roundedUpToGiB(8ULL << 30), 8ULL << 30);
    // Only a lower bound: the real reading on whatever machine runs the test must come to at least
    // 1 GiB.
    EXPECT_GT(kit::ModelInfo::physicalMemory() >> 30, 0u) << "this machine's memory is read";
}

TEST(ModelHardwareTest, HintNamesChipWholeGiBAndTheRecommendedModel) {
    modeltests::setUpWidgets();
    // The expected texts are built from the same localized format, so the test holds in any
    // language.
    const std::string format = L("model.hardwareHint");
    ModelHardware sixteen{17179869184ULL, "Ryzen 7"};
    EXPECT_EQ(sixteen.hintText(), formatText(format, {"Ryzen 7", "16", "Medium"}));
    // The hint prints whole GiB rounded down: one byte under 8 GiB shows "7", and that amount
    // recommends base, while exactly 16 GiB shows "16" and medium.
    ModelHardware justUnderEight{8589934591ULL, "Core i5"};
    EXPECT_EQ(justUnderEight.hintText(), formatText(format, {"Core i5", "7", "Base"}));
    EXPECT_EQ(justUnderEight.recommended().name, "base");
    EXPECT_NE(sixteen.hintText().find("16"), std::string::npos);
}

TEST(OnboardingKeyStateTest, RawValuesRoundTripAndNothingElseParses) {
    // The order of allCases is fixed, since the loop pairs index i with the i-th raw name.
    ASSERT_EQ(States::allCases.size(), 6u);
    const std::vector<std::string> names = {"idle", "validating", "accepted", "rejected", "malformed", "unreachable"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(States::rawValue(States::allCases[i]), names[i]);
        EXPECT_EQ(States::fromRawValue(names[i]), States::allCases[i]);
    }
    // Parsing is exact: a different case, a trailing space or an empty string gives no state.
    for (const char* bad : {"Idle", "", "idle ", "VALIDATING"}) EXPECT_FALSE(States::fromRawValue(bad)) << bad;
}

TEST(OnboardingKeyStateTest, VerdictsAndFlags) {
    // Each verdict maps to its own state, and of the six states only validating locks the field.
    EXPECT_EQ(States::fromVerdict(kit::GroqKeyVerdict::valid), OnboardingKeyState::accepted);
    EXPECT_EQ(States::fromVerdict(kit::GroqKeyVerdict::rejected), OnboardingKeyState::rejected);
    EXPECT_EQ(States::fromVerdict(kit::GroqKeyVerdict::malformed), OnboardingKeyState::malformed);
    EXPECT_EQ(States::fromVerdict(kit::GroqKeyVerdict::unreachable), OnboardingKeyState::unreachable);
    for (auto state : States::allCases)
        EXPECT_EQ(States::locksField(state), state == OnboardingKeyState::validating);
}

// An absent, NaN or infinite progress counts as preparing, and a finite fraction becomes
// downloading with that same fraction. wholePercent truncates: 0.257 gives 25 and 0.999 gives 99,
// so 100 appears only at 1.0.
TEST(ModelCardLogic, PhaseOfALoadTreatsNonFiniteProgressAsPreparing) {
    EXPECT_EQ(ModelCardPhase::ofLoad(std::nullopt), ModelCardPhase::preparing());
    EXPECT_EQ(ModelCardPhase::ofLoad(std::nan("")), ModelCardPhase::preparing());
    EXPECT_EQ(ModelCardPhase::ofLoad(std::numeric_limits<double>::infinity()), ModelCardPhase::preparing());
    EXPECT_EQ(ModelCardPhase::ofLoad(0.257), ModelCardPhase::downloading(0.257));
    EXPECT_EQ(ModelCards::wholePercent(0.257), 25);
    EXPECT_EQ(ModelCards::wholePercent(0.999), 99);
    EXPECT_EQ(ModelCards::wholePercent(1.0), 100);
}

// The inputs describe a loaded base model with base and small on disk, and every model gets the
// same size text. The list holds base, medium and large, then small, a model on disk that is not
// among the offered ones.
TEST(ModelCardLogic, ListTiersFollowTheEngineAndTheLoadedModel) {
    modeltests::setUpWidgets();
    ModelCards::ListInputs in;
    in.hasService = true;
    in.currentModel = "base";
    in.hasRecognizer = true;
    in.recommendedName = "base";
    std::set<std::string> disk = {"base", "small"};
    in.isDownloaded = [&](const std::string& n) { return disk.count(n) > 0; };
    in.diskSize = [](const std::string&) { return std::optional<std::string>("145.2 MB"); };

    struct Case {
        const char* what;
        bool cloud;
        bool loading;
        std::vector<ModelRowTier> tiers;  // base, medium, large, small
    } cases[] = {
        {"local, base loaded", false, false, {ModelRowTier::active, ModelRowTier::idle, ModelRowTier::idle, ModelRowTier::idle}},
        {"cloud: current model stands by", true, false,
         {ModelRowTier::fallback, ModelRowTier::idle, ModelRowTier::idle, ModelRowTier::idle}},
        {"loading: nothing is active", false, true, {ModelRowTier::idle, ModelRowTier::idle, ModelRowTier::idle, ModelRowTier::idle}},
    };
    // Per case, the cloud flag moves the current model from active to fallback, and a loading
    // service leaves every row idle and disabled.
    for (const auto& c : cases) {
        in.cloudActive = c.cloud;
        in.serviceLoading = c.loading;
        const auto cards = ModelCards::list(in);
        ASSERT_EQ(cards.size(), 4u) << c.what;
        EXPECT_EQ(cards[3].name, "small") << "a retired model on disk is listed";
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(cards[i].state.tier, c.tiers[i]) << c.what << " " << cards[i].name;
            EXPECT_EQ(cards[i].state.isDisabled, c.loading) << c.what;
        }
    }
    // With a cloud key and the current model never downloaded, its card offers the download
    // rather than standing by for the cloud.
    in.cloudActive = true;
    in.serviceLoading = false;
    in.hasRecognizer = false;
    // With base missing from disk its card is idle and offers an enabled download even with the
    // cloud chosen. The recommended badge shows only when recommendedName is base.
    for (const std::string recommended : {"base", "small"}) {
        SCOPED_TRACE(recommended);
        disk = {"small"};
        in.recommendedName = recommended;
        const auto base = ModelCards::list(in)[0].state;
        EXPECT_EQ(base.tier, ModelRowTier::idle);
        EXPECT_EQ(ModelCards::badge(base), recommended == "base" ? ModelCards::Badge::recommended : ModelCards::Badge::none);
        EXPECT_EQ(ModelCards::controlTitle(base), zeduv::L("model.download"));
        EXPECT_TRUE(ModelCards::controlEnabled(base));
    }
    disk = {"base", "small"};
    in.recommendedName = "base";
    in.hasRecognizer = true;
    in.cloudActive = false;
    // Without a downloadSize callback, a model not on disk shows its catalog size. Once the
    // callback is set, its figure replaces both sizeText and fullSize.
    EXPECT_EQ(ModelCards::list(in)[1].state.sizeText, kit::ModelInfo::named("medium")->size);
    in.downloadSize = [](const std::string& n) { return n == "medium" ? std::string("~3.2GB") : std::string("?"); };
    const auto medium = ModelCards::list(in)[1].state;
    EXPECT_EQ(medium.sizeText, "~3.2GB") << "the service's figure, the one the onboarding step shows";
    EXPECT_EQ(medium.fullSize, "~3.2GB");
    // Without a service the small row is dropped, leaving the three offered models.
    in.hasService = false;
    EXPECT_EQ(ModelCards::list(in).size(), 3u) << "without a service no retired row";
}
