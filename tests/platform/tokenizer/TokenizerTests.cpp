/*
 * Checks the two Whisper tokenizers built from the shared Hugging Face files. It covers fixed ids
 * for known words, agreement with an independent encoder over tiktoken ranks for a mixed corpus,
 * the template of special tokens, token and id conversions, decoding of partial and invalid UTF-8,
 * and concurrent use. Each tokenizer is loaded once through a function-local static and shared by
 * every WhisperVocabularies test, whose SetUp stops a test when either load failed. A second
 * fixture gives each test a private temporary folder for the file-reading checks, and the last
 * test edits the shipped JSON to see which changes strict and lenient builds accept.
 */
#include "platform/tokenizer/ByteLevel.h"
#include "platform/tokenizer/Tokenizer.h"

#include "TiktokenReference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using platform::core::Json;
using platform::tokenizer::ByteLevel::lossyUtf8;
using platform::tokenizer::TokenId;
using platform::tokenizer::Tokenizer;
using platform::tokenizer::TokenizerError;
using test_reference::TiktokenReference;
namespace TokenizerFiles = platform::tokenizer::TokenizerFiles;

namespace {

const fs::path data = ZEDUV_SHARED_DATA;
const fs::path multilingualFolder = data / "whisper-tokenizer-hf/multilingual_openai-whisper-base";
const fs::path englishFolder = data / "whisper-tokenizer-hf/english_whisper-tiny.en";

// A failed load is recorded as a non-fatal failure with the loader's message and yields nullptr,
// so the fixture can stop the dependent tests instead of dereferencing a null tokenizer.
std::shared_ptr<const Tokenizer> load(const fs::path& folder) {
    auto t = TokenizerFiles::load(folder);
    if (!t) ADD_FAILURE() << t.error().message;
    return t ? *t : nullptr;
}

const std::shared_ptr<const Tokenizer>& multilingual() {
    // Loaded on the first call only: a failed load stays null for the rest of the process, and
    // each later test then fails in SetUp rather than retrying.
    static auto t = load(multilingualFolder);
    return t;
}
const std::shared_ptr<const Tokenizer>& english() {
    static auto t = load(englishFolder);
    return t;
}

// Mixed text: English, contractions, accents (composed and decomposed), CJK, Korean,
// right-to-left scripts, emoji with joiners and flags, numbers, punctuation, and runs of
// every kind of white space, including the ones ICU's own "\s" leaves out.
const std::vector<std::string> corpus = {
    "Hello world",
    " Hello, world! How's it going? I'll see; we've done it, they're here, I'm sure, he'd go.",
    "Caf\u00e9 na\u00efve \u00dcn\u00efc\u00f6d\u00e9 e\u0301t\u00e9 \u0141\u00f3d\u017a \u00c5ngstr\u00f6m",
    "\u4f60\u597d\u4e16\u754c\uff0c\u8fd9\u662f\u4e00\u4e2a\u6d4b\u8bd5\u3002",
    "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3092\u30c8\u30fc\u30af\u30f3\u5316\u3057\u307e\u3059",
    "\ud55c\uad6d\uc5b4 \ud14c\uc2a4\ud2b8 \u0645\u0631\u062d\u0628\u0627 \u05e9\u05dc\u05d5\u05dd \u0928\u092e\u0938\u094d\u0924\u0947",
    "Party \U0001F389\U0001F389 family \U0001F469\u200D\U0001F469\u200D\U0001F467 flag \U0001F1EB\U0001F1F7 ok \U0001F44D\U0001F3FD",
    "3.14159 1,000,000 2026-12-14 +49 (0)30 123456 \u00bd \u2162 \u0663",
    "a  b   c\t\t\n\n  d   ",
    "   leading and trailing   ",
    "\n",
    "tabs\tand\vvertical\u0085next\u00a0nbsp\u3000ideographic\u2028line",
    "!!!???... --- ***  \"quoted\" 'single' `back` (paren) [bracket] {brace} <angle>",
    "Supercalifragilisticexpialidocious pneumonoultramicroscopicsilicovolcanoconiosis",
    "",
};

// Tests of the two Whisper vocabularies stop cleanly when the shared data is missing.
class WhisperVocabularies : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends only the current test, and the message names the data folder to look
    // in.
    void SetUp() override { ASSERT_TRUE(multilingual() && english()) << "tokenizers missing under " << data; }
};

}  // namespace

TEST_F(WhisperVocabularies, KnownIdsOfBothVocabularies) {
    struct Case {
        // The case holds a reference to the static pointer, which outlives the vector of cases.
        const std::shared_ptr<const Tokenizer>& tokenizer;
        std::string text;
        std::vector<TokenId> ids;
    };
    const std::vector<Case> cases = {
        {multilingual(), "Hello", {15947}},
        {multilingual(), " world", {1002}},
        {english(), "Hello", {15496}},
        {english(), " world", {995}},
    };
    // Passing false leaves out the template's special tokens (compare the second test below), so
    // only the text's own ids are checked.
    for (const auto& c : cases) EXPECT_EQ(c.tokenizer->encode(c.text, false), c.ids) << c.text;
}

TEST_F(WhisperVocabularies, EncodingAgreesWithTiktokenRanksAndRoundTrips) {
    struct Vocabulary {
        const char* name;
        const std::shared_ptr<const Tokenizer>& tokenizer;
        std::string ranks;
    };
    const std::vector<Vocabulary> vocabularies = {
        {"multilingual", multilingual(), (data / "openai-whisper-assets/multilingual.tiktoken").string()},
        {"english", english(), (data / "openai-whisper-assets/gpt2.tiktoken").string()},
    };
    for (const auto& v : vocabularies) {
        ASSERT_TRUE(v.tokenizer) << v.name;
        // Each vocabulary is checked against its own rank file: the multilingual one against
        // multilingual.tiktoken, the English one against gpt2.tiktoken.
        TiktokenReference reference(v.ranks);
        ASSERT_TRUE(reference.loaded()) << v.ranks;
        for (const auto& text : corpus) {
            auto ids = v.tokenizer->encode(text, false);
            EXPECT_EQ(ids, reference.encode(text)) << v.name << ": " << text;
            // Every corpus text is valid UTF-8, so decoding must give back the exact bytes, white
            // space included.
            EXPECT_EQ(v.tokenizer->decode(ids), text) << v.name << ": " << text;
        }
    }
}

TEST_F(WhisperVocabularies, TemplateAddsWhisperSpecialTokensAroundText) {
    // With the default template the multilingual tokenizer wraps the text as 50258
    // <|startoftranscript|>, 50363 <|notimestamps|>, the text, then 50257 <|endoftext|>; the
    // English ids sit one lower (50257, 50362, 50256).
    EXPECT_EQ(multilingual()->encode("Hello"), (std::vector<TokenId>{50258, 50363, 15947, 50257}));
    EXPECT_EQ(english()->encode("Hello"), (std::vector<TokenId>{50257, 50362, 15496, 50256}));
    // Empty text still gets the template: only the three special tokens.
    EXPECT_EQ(multilingual()->encode(""), (std::vector<TokenId>{50258, 50363, 50257}));
}

TEST_F(WhisperVocabularies, SpecialTokensInTextAreRecognisedAndWrittenOut) {
    const auto& t = *multilingual();
    auto ids = t.encode("<|startoftranscript|><|en|><|transcribe|><|0.00|> Hello world<|1.20|><|endoftext|>", false);
    // Timestamps count up from 50364 for <|0.00|> in steps of 0.02 s (<|30.00|> is 50364 + 1500),
    // so <|1.20|> is 50364 + 60. The id 2425 is " Hello" with its leading space, which differs
    // from 15947 for "Hello".
    EXPECT_EQ(ids, (std::vector<TokenId>{50258, 50259, 50359, 50364, 2425, 1002, 50364 + 60, 50257}));
    EXPECT_EQ(t.decode(ids), "<|startoftranscript|><|en|><|transcribe|><|0.00|> Hello world<|1.20|><|endoftext|>");
    // Skipping specials keeps the timestamps, which the vocabulary does not mark special.
    EXPECT_EQ(t.decode(ids, true), "<|0.00|> Hello world<|1.20|>");
    // Text that only resembles a special token is plain text.
    auto plain = t.encode("<|xx|>", false);
    // "<|xx|>" is no vocabulary entry, so it is split into several ordinary tokens.
    EXPECT_GT(plain.size(), 1u);
    EXPECT_EQ(t.decode(plain), "<|xx|>");
}

TEST_F(WhisperVocabularies, TokenIdConversionsOfTheTwoVocabularies) {
    struct Case {
        const std::shared_ptr<const Tokenizer>& tokenizer;
        std::string token;
        std::optional<TokenId> id;
    };
    const std::vector<Case> cases = {
        {multilingual(), "<|endoftext|>", 50257},
        {multilingual(), "<|en|>", 50259},
        {multilingual(), "<|translate|>", 50358},
        {multilingual(), "<|transcribe|>", 50359},
        {multilingual(), "<|nospeech|>", std::nullopt},  // this vocabulary calls it nocaptions
        {multilingual(), "<|nocaptions|>", 50362},
        {multilingual(), "<|notimestamps|>", 50363},
        {multilingual(), "<|0.00|>", 50364},
        {multilingual(), "<|30.00|>", 51864},
        {multilingual(), "\u0120world", 1002},
        {english(), "<|endoftext|>", 50256},
        {english(), "<|startoftranscript|>", 50257},
        {english(), "<|en|>", 50258},
        {english(), "<|notimestamps|>", 50362},
        {english(), "<|0.00|>", std::nullopt},  // the English files carry no timestamp tokens
        {english(), "no such token", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.tokenizer->tokenToId(c.token), c.id) << c.token;
        if (c.id) {
            // The reverse lookup is checked only where an id exists.
            EXPECT_EQ(c.tokenizer->idToToken(*c.id), c.token) << c.token;
        }
    }
    // One more than the highest id: 51864 is <|30.00|> for the multilingual files and 50362 is
    // <|notimestamps|> for the English ones, so 50363 has no token.
    EXPECT_EQ(multilingual()->vocabularySize(), 51865u);
    EXPECT_EQ(english()->vocabularySize(), 50363u);
    EXPECT_FALSE(english()->idToToken(50363));
    EXPECT_TRUE(multilingual()->isSpecial(50257));
    EXPECT_FALSE(multilingual()->isSpecial(50364));
}

TEST_F(WhisperVocabularies, PartialCharactersDecodeToReplacementCharacter) {
    const auto& t = *multilingual();
    // An emoji split over byte tokens: each prefix decodes to U+FFFD until it is whole.
    auto ids = t.encode("\U0001F469\u200D\U0001F469", false);
    // At least two ids are needed so that the first one alone is a strict prefix of the emoji's
    // bytes.
    ASSERT_GT(ids.size(), 1u);
    EXPECT_EQ(t.decode(std::vector<TokenId>{ids[0]}), "\uFFFD");
    EXPECT_EQ(t.decode(ids), "\U0001F469\u200D\U0001F469");
    // Unknown ids are left out of the text.
    EXPECT_EQ(t.decode(std::vector<TokenId>{15947, 999999, -1}), "Hello");
}

TEST_F(WhisperVocabularies, LossyUtf8ReplacesEachMaximalInvalidSubsequence) {
    struct Case {
        std::string in, out;
    };
    // Each maximal invalid subpart gives one U+FFFD. E4 BD is a valid start cut short, so it gives
    // one; C0 can never begin a sequence, and ED takes no second byte above 9F, and F4 none above
    // 8F, so each of those bytes is replaced on its own.
    const std::vector<Case> cases = {
        {"abc", "abc"},
        {"\xff", "\uFFFD"},
        {"a\xe4\xbd", "a\uFFFD"},              // truncated three-byte sequence
        {"\xe4\xbd" "a", "\uFFFD" "a"},
        {"\xc0\xaf", "\uFFFD\uFFFD"},          // overlong: two separate bytes
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
        {"\xf0\x9f\x8e", "\uFFFD"},
        {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(lossyUtf8(c.in), c.out);
    // Invalid input text encodes as its replacement characters.
    const auto& t = *multilingual();
    // The stray FF byte is encoded through the byte tokens and comes back as a single replacement
    // character.
    EXPECT_EQ(t.decode(t.encode("ok\xff", false)), "ok\uFFFD");
}

TEST_F(WhisperVocabularies, ConcurrentEncodingGivesTheSequentialResult) {
    const auto& t = *multilingual();
    std::vector<std::vector<TokenId>> expected;
    // The expected results are computed on one thread before any other thread starts.
    for (const auto& text : corpus) expected.push_back(t.encode(text + " " + text, false));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k) {
        threads.emplace_back([&, k] {
            for (int round = 0; round < 20; ++round) {
                for (std::size_t i = 0; i < corpus.size(); ++i) {
                    // Each thread starts at a different text (thread k at text k, wrapping past
                    // the 15th), so different texts are encoded at the same moment.
                    std::size_t j = (i + static_cast<std::size_t>(k)) % corpus.size();
                    auto text = corpus[j] + " " + corpus[j];
                    // Mismatches are counted in an atomic and checked once after the join.
                    if (t.encode(text, false) != expected[j]) ++mismatches;
                    if (t.decode(expected[j]) != text) ++mismatches;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(WhisperVocabularies, LongRunsWithoutSpacesMatchTheReference) {
    // One pre-token of several thousand bytes exercises the merge heap and bypasses the cache.
    std::string text;
    // 400 repeats of three three-byte characters give 3600 bytes, followed by 3000 letters and 500
    // spaces.
    for (int i = 0; i < 400; ++i) text += "\u65e5\u672c\u8a9e";
    text += std::string(3000, 'a') + std::string(500, ' ') + "end";
    TiktokenReference reference((data / "openai-whisper-assets/multilingual.tiktoken").string());
    auto ids = multilingual()->encode(text, false);
    EXPECT_EQ(ids, reference.encode(text));
    EXPECT_EQ(multilingual()->decode(ids), text);
}

class TokenizerFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so parallel test binaries and
        // the tests of one binary never share a folder.
        dir = fs::temp_directory_path() / ("zeduv-tok-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run with the same process id are cleared first.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    fs::path dir;
};

TEST_F(TokenizerFilesTest, FailuresAreTypedAndAMissingConfigurationIsReported) {
    auto missing = TokenizerFiles::readData(dir);
    // The folder is still empty here, so reading must fail with fileMissing.
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, TokenizerError::Kind::fileMissing);

    write("tokenizer.json", "{ not json");
    auto corrupt = TokenizerFiles::readData(dir);
    ASSERT_FALSE(corrupt);
    EXPECT_EQ(corrupt.error().kind, TokenizerError::Kind::invalidJson);

    // A folder without a configuration is not an error: the result succeeds and holds an empty
    // optional.
    auto noConfiguration = TokenizerFiles::readConfiguration(dir);
    ASSERT_TRUE(noConfiguration);
    EXPECT_FALSE(noConfiguration->has_value());
}

TEST(TokenizerBuild, StrictRejectsWhatItCannotBuild) {
    auto file = TokenizerFiles::readData(multilingualFolder);
    ASSERT_TRUE(file) << file.error().message;
    const Json& good = *file;
    // The smallest configuration that names the tokenizer class.
    const Json config = {{"tokenizer_class", "WhisperTokenizer"}};

    struct Case {
        const char* what;
        std::function<void(Json&, Json&)> change;
        bool strictBuilds;
        bool lenientBuilds;
    };
    // Each case changes the data or the configuration, then states whether the strict build and
    // the lenient build must succeed.
    const std::vector<Case> cases = {
        {"as shipped", [](Json&, Json&) {}, true, true},
        {"Fast class", [](Json&, Json& c) { c["tokenizer_class"] = "WhisperTokenizerFast"; }, true, true},
        {"unknown class", [](Json&, Json& c) { c["tokenizer_class"] = "T5Tokenizer"; }, false, true},
        {"WordPiece model", [](Json& d, Json&) { d["model"]["type"] = "WordPiece"; }, false, false},
        {"normalizer", [](Json& d, Json&) { d["normalizer"] = {{"type", "Lowercase"}}; }, false, true},
        {"metaspace", [](Json& d, Json&) { d["pre_tokenizer"] = {{"type", "Metaspace"}}; }, false, true},
        {"no vocabulary", [](Json& d, Json&) { d["model"].erase("vocab"); }, false, false},
        {"merge outside vocabulary", [](Json& d, Json&) { d["model"]["merges"].push_back("zz qq"); }, false, false},
        // Valid JSON with a field of the wrong type is malformed, never an exception.
        {"special as text", [](Json& d, Json&) { d["added_tokens"][0]["special"] = "true"; }, false, false},
        {"added token id as text", [](Json& d, Json&) { d["added_tokens"][0]["id"] = "50257"; }, false, false},
        {"configuration token special as number",
         [](Json&, Json& c) { c["added_tokens_decoder"] = {{"50257", {{"content", "<|endoftext|>"}, {"special", 1}}}}; },
         false, false},
    };
    for (const auto& c : cases) {
        // Fresh copies for each case, so no change leaks into the next case.
        Json d = good, cfg = config;
        c.change(d, cfg);
        // The third argument chooses strict (true) or lenient (false) building; only success or
        // failure is compared.
        EXPECT_EQ(static_cast<bool>(Tokenizer::build(cfg, d, true)), c.strictBuilds) << c.what;
        EXPECT_EQ(static_cast<bool>(Tokenizer::build(cfg, d, false)), c.lenientBuilds) << c.what;
    }
}
