/*
 * Checks how dictated and rewritten text is fitted to the caret. formatTranscription applies an
 * InsertionPlan and FormattingSettings to raw dictation, and applyPostLLM does the same for
 * rewritten text under a style's trailing rule. FormattingSettings::read pulls the three settings
 * from a defaults store. TranscriptPostProcessor turns dashes into hyphens, then applies
 * replacement rules it fetches afresh on each call.
 */
#include "kit/CaretFormatting.h"
#include "kit/TranscriptPostProcessor.h"
#include "platform/core/Defaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kit::FormattingSettings;
using kit::InsertionPlan;
using kit::RewriteStyle;
using kit::StyleTrailing;
namespace CaretFormatting = kit::CaretFormatting;

namespace {
// Read by their effect in the cases below: start capitalises and ends with a full stop, and
// midSentence lower-cases and adds a leading space. beforeWord capitalises and removes one final
// full stop instead of adding one.
const InsertionPlan start{true, false, true, false};
const InsertionPlan midSentence{false, true, true, false};
const InsertionPlan beforeWord{true, false, false, true};
const FormattingSettings defaults{};
// The arguments go in the order capitalizeFirstLetter, autoPunctuation, trailingFormat.
FormattingSettings with(bool capitalize, bool punctuation, std::int64_t trailing) { return {capitalize, punctuation, trailing}; }
}  // namespace

// Trailing format 0 appends ". ", 1 appends a space alone, and 2 appends nothing. With
// autoPunctuation on, existing end punctuation stays and only plain text gains the full stop. With
// it off, ? or ?! is replaced and leading spaces go, so "Is it?" becomes "Is it. ".
TEST(CaretFormatting, FormatTranscription) {
    struct Case {
        std::string text;
        InsertionPlan plan;
        FormattingSettings settings;
        std::string expected;
    };
    const Case cases[] = {
        {"hello world", start, defaults, "Hello world. "},
        {"hello world", midSentence, defaults, " hello world. "},
        {"Hello world", midSentence, defaults, " hello world. "},
        {"NASA said so", midSentence, defaults, " NASA said so. "},     // abbreviation keeps its capitals
        {"U.S. troops", midSentence, defaults, " U.S. troops. "},       // letters of the opening word only
        {"I think so", midSentence, defaults, " i think so. "},         // a one-letter capital word is lowered
        {"Is it?", start, defaults, "Is it? "},
        {"Done.", beforeWord, defaults, "Done "},
        {"Done.  ", beforeWord, defaults, "Done "},
        {"Done..", beforeWord, defaults, "Done. "},                     // only one full stop goes
        {"Is it?", start, with(true, false, 0), "Is it. "},
        {"  wait, what?!", start, with(true, false, 0), "wait, what. "},
        {"Fine!", start, with(true, true, 2), "Fine!"},
        {"Fine", start, with(true, true, 1), "Fine "},
        {"Fine", start, with(true, true, 7), "Fine. "},                 // unknown formats act as 0
        {"hello", start, with(false, true, 2), "hello"},                // capitalisation off: case as it came
        {" hello", start, defaults, " hello. "},                        // whitespace first: nothing raised
        {"\u00DFtrasse", start, defaults, "SStrasse. "},                // the upper-case form may be longer
        {"\u00E9t\u00E9", start, defaults, "\u00C9t\u00E9. "},
        {"", start, defaults, ". "},
        {"", {true, true, false, true}, defaults, " "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaretFormatting::formatTranscription(c.text, c.plan, c.settings), c.expected) << c.text;
}

// After dashes are converted, a rewrite that equals the raw text apart from surrounding whitespace
// comes back untouched, and so does a single word. Anything else is fitted like dictation, with
// two exceptions. The commit style keeps its first capital mid-sentence. A style's own trailing
// rule replaces the global one, so period turns trailing format 2 into ". ".
TEST(CaretFormatting, ApplyPostLLM) {
    const RewriteStyle global{"builtin.email", StyleTrailing::useGlobal};
    const RewriteStyle commit{"builtin.commit", StyleTrailing::useGlobal};
    const RewriteStyle none{"custom.x", StyleTrailing::none};
    const RewriteStyle period{"custom.y", StyleTrailing::period};
    const RewriteStyle space{"custom.z", StyleTrailing::space};
    struct Case {
        std::string text;
        std::optional<std::string> raw;
        RewriteStyle style;
        InsertionPlan plan;
        FormattingSettings settings;
        std::string expected;
    };
    const Case cases[] = {
        // Unchanged rewrite: dashes only, no caret fitting at all.
        {" hello world \n", std::string("hello world"), global, midSentence, defaults, " hello world \n"},
        {"a \u2014 b", std::string("a - b"), global, start, defaults, "a - b"},
        // Dashes first: the spaced dash makes it more than one word.
        {"fix\u2014it", std::string("something else"), global, midSentence, defaults, " fix - it. "},
        // One word: returned as it is.
        {"Refined", std::nullopt, global, midSentence, defaults, "Refined"},
        {"dear team, see you", std::nullopt, global, start, defaults, "Dear team, see you. "},
        {"Fix the parser", std::nullopt, commit, midSentence, defaults, " Fix the parser. "},
        {"Fix the parser", std::nullopt, global, midSentence, defaults, " fix the parser. "},
        {"All good.", std::nullopt, none, start, with(true, true, 0), "All good."},
        {"All good", std::nullopt, period, start, with(true, true, 2), "All good. "},
        {"All good", std::nullopt, space, start, defaults, "All good "},
        {"All good.", std::nullopt, period, beforeWord, defaults, "All good "},
        {"All good?", std::nullopt, global, start, with(true, false, 0), "All good? "},  // autoPunctuation ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaretFormatting::applyPostLLM(c.text, c.raw, c.style, c.plan, c.settings), c.expected) << c.text;
}

// An empty in-memory store yields true, true and 0, and values written under the three keys are
// read back.
TEST(CaretFormatting, SettingsReadFromDefaults) {
    auto store = platform::core::Defaults::inMemory();
    auto settings = FormattingSettings::read(*store);
    EXPECT_TRUE(settings.capitalizeFirstLetter);
    EXPECT_TRUE(settings.autoPunctuation);
    EXPECT_EQ(settings.trailingFormat, 0);
    store->setBool("capitalizeFirstLetter", false);
    store->setBool("autoPunctuation", false);
    store->setInteger("trailingFormat", 2);
    settings = FormattingSettings::read(*store);
    EXPECT_FALSE(settings.capitalizeFirstLetter);
    EXPECT_FALSE(settings.autoPunctuation);
    EXPECT_EQ(settings.trailingFormat, 2);
}

TEST(TranscriptPostProcessor, DashesThenCurrentRules) {
    std::vector<kit::ReplacementRule> rules{{"gpt", "GPT"}};
    // The lambda captures rules by reference and runs on every process call. The vector must
    // therefore outlive the processor, and the push_back below reaches the second call.
    kit::TranscriptPostProcessor processor([&] { return rules; });
    // An em dash becomes a spaced hyphen, and an en dash becomes a plain one.
    EXPECT_EQ(processor.process("gpt\u2014the tool, 1\u20132"), "GPT - the tool, 1-2");
    rules.push_back({"tool", "model"});  // an edit between two dictations applies to the second
    EXPECT_EQ(processor.process("gpt tool"), "GPT model");
    EXPECT_EQ(kit::TranscriptPostProcessor().process("gpt \u2013 x"), "gpt - x");
}
