/*
 * Checks the engine attribution values and the engine-choice setting: each attribution's log name
 * and cloud flag, that attributions differ by kind and by model name, and that parsing accepts
 * exactly the two stored strings and round-trips them.
 */
#include "kit/TranscriptionEngine.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using kit::EngineAttribution;
using kit::TranscriptionEngineChoice;

TEST(EngineAttribution, LogNameAndCloudUse) {
    struct Case {
        EngineAttribution attribution;
        const char* logName;
        bool cloud;
    };
    // A local answer after a failed cloud attempt still reports no cloud use; only the plain cloud
    // attribution does.
    const Case cases[] = {
        {EngineAttribution::local("Whisper Small"), "local:Whisper Small", false},
        {EngineAttribution::cloudFailedLocal("Whisper Small"), "cloudFailedLocal:Whisper Small", false},
        {EngineAttribution::cloud(), "cloud", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.attribution.logName(), c.logName);
        EXPECT_EQ(c.attribution.didUseCloud(), c.cloud);
    }
    EXPECT_NE(EngineAttribution::local("a"), EngineAttribution::local("b"));
    EXPECT_NE(EngineAttribution::local("a"), EngineAttribution::cloudFailedLocal("a"));
}

TEST(TranscriptionEngineChoice, ParsesOnlyTheExactStoredStrings) {
    EXPECT_EQ(kit::parseTranscriptionEngineChoice("local"), TranscriptionEngineChoice::local);
    EXPECT_EQ(kit::parseTranscriptionEngineChoice("cloud"), TranscriptionEngineChoice::cloud);
    // Other case, surrounding space and the empty string are all rejected; the failing input is
    // printed with the assertion.
    for (const char* other : {"Cloud", "LOCAL", " cloud", ""}) EXPECT_EQ(kit::parseTranscriptionEngineChoice(other), std::nullopt) << other;
    for (auto c : {TranscriptionEngineChoice::local, TranscriptionEngineChoice::cloud})
        EXPECT_EQ(kit::parseTranscriptionEngineChoice(kit::storedString(c)), c);
    std::unordered_set<TranscriptionEngineChoice> set{TranscriptionEngineChoice::local, TranscriptionEngineChoice::cloud};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
