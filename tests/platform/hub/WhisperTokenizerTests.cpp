/*
 * Tests the Whisper tokenizer wrapper over real vocabulary files from the shared data folder and
 * over a small vocabulary built in memory, then the search-and-download path of
 * ModelUtilities::loadTokenizer against a fake hub. The two real wrappers are loaded lazily into
 * function-local statics, so each vocabulary is read once per process and shared by every test,
 * while the WrapperOverVocabularies fixture turns a failed load into a clean test failure.
 * DecimalCommaLocale switches the numeric locale for the life of one test to show that timestamp
 * texts and number formatting ignore it. LoadTokenizerTest serves the multilingual files from a
 * FakeHub and points the hub endpoint default at it; its tests then check the recognizer's log
 * lines and how many requests reached the hub.
 */
#include "Murova/JsonCoding.h"
#include "Murova/WhisperTokenizer.h"

#include "FakeHub.h"
#include "HubTestSupport.h"
#include "RecognizerLog.h"

#include "platform/core/Defaults.h"
#include "platform/hub/HubApi.h"
#include "platform/core/Text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace murova;
using platform::core::Json;
using test_hub::FakeHub;
using test_hub::RecognizerLog;
namespace fs = std::filesystem;
namespace TokenizerFiles = platform::tokenizer::TokenizerFiles;

namespace {

using Json = platform::core::Json;  // not the recognizer's ordered form
const fs::path data = ZEDUV_SHARED_DATA;
const fs::path multilingualFolder = data / "whisper-tokenizer-hf/multilingual_openai-whisper-base";
const fs::path englishFolder = data / "whisper-tokenizer-hf/english_whisper-tiny.en";

// Loads a tokenizer folder and wraps it together with that folder. A load error is recorded as a
// non-fatal failure and gives a null pointer, so the fixture's SetUp can stop each test instead of
// every test dereferencing a missing tokenizer.
std::shared_ptr<WhisperTokenizerWrapper> wrap(const fs::path& folder) {
    auto t = TokenizerFiles::load(folder);
    if (!t) {
        ADD_FAILURE() << t.error().message;
        return nullptr;
    }
    return std::make_shared<WhisperTokenizerWrapper>(*t, folder);
}

// The static is initialised on the first call only; later calls return the same pointer, which is
// null for the rest of the run if that first load failed.
const std::shared_ptr<WhisperTokenizerWrapper>& multilingualWrapper() {
    static auto w = wrap(multilingualFolder);
    return w;
}
const std::shared_ptr<WhisperTokenizerWrapper>& englishWrapper() {
    static auto w = wrap(englishFolder);
    return w;
}
// These dereference without checking and rely on the fixture's SetUp having asserted that both
// pointers are non-null.
const WhisperTokenizerWrapper& multilingual() { return *multilingualWrapper(); }
const WhisperTokenizerWrapper& english() { return *englishWrapper(); }

// Tests of the real vocabularies stop cleanly when the shared data is missing.
class WrapperOverVocabularies : public ::testing::Test {
protected:
    // A fatal assertion in SetUp skips the test body, so no test reaches a null wrapper.
    void SetUp() override { ASSERT_TRUE(multilingualWrapper() && englishWrapper()) << "tokenizers missing under " << data; }
};

// A vocabulary laid out like large-v3's (one more language, so every task token one higher)
// whose files carry no timestamp tokens.
std::shared_ptr<const platform::tokenizer::Tokenizer> largeV3Like() {
    // Printable ASCII '!'..'~' gets ids 0 through 93 with no merges, and the specials sit at the
    // large-v3 ids. Because there is no timestamp token, the wrapper must compute the first one as
    // noTimestamps + 1, that is 50364 + 1 = 50365.
    Json vocab = Json::object();
    Json added = Json::array();
    int id = 0;
    for (int b = '!'; b <= '~'; ++b) vocab[std::string(1, static_cast<char>(b))] = id++;
    const std::pair<const char*, int> specials[] = {
        {"<|endoftext|>", 50257}, {"<|startoftranscript|>", 50258}, {"<|en|>", 50259},    {"<|yue|>", 50358},
        {"<|translate|>", 50359}, {"<|transcribe|>", 50360},        {"<|startoflm|>", 50361}, {"<|startofprev|>", 50362},
        {"<|nospeech|>", 50363},  {"<|notimestamps|>", 50364},
    };
    for (const auto& [text, tokenId] : specials) added.push_back({{"id", tokenId}, {"content", text}, {"special", true}});
    Json file = {{"added_tokens", added},
                 {"normalizer", nullptr},
                 {"pre_tokenizer", {{"type", "ByteLevel"}, {"add_prefix_space", false}, {"use_regex", true}}},
                 {"post_processor", nullptr},
                 {"decoder", {{"type", "ByteLevel"}}},
                 {"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", Json::array()}}}};
    auto t = platform::tokenizer::Tokenizer::build(Json{{"tokenizer_class", "WhisperTokenizer"}}, file, true);
    EXPECT_TRUE(t) << (t ? "" : t.error().message);
    return *t;
}

}  // namespace

// Each special id is read from the vocabulary when present; timeTokenBegin is computed when
// absent.
TEST_F(WrapperOverVocabularies, SpecialTokensComeFromTheVocabularyAndMissingOnesAreComputed) {
    const SpecialTokens v2;  // the multilingual v1/v2 layout
    EXPECT_EQ(multilingual().specialTokens(), v2);

    // For the English-only files, timeTokenBegin 50363 follows directly after noTimestampsToken
    // 50362.
    SpecialTokens en{};
    en.endToken = 50256;
    en.englishToken = 50258;
    en.noSpeechToken = 50361;
    en.noTimestampsToken = 50362;
    en.specialTokenBegin = 50256;
    en.startOfPreviousToken = 50360;
    en.startOfTranscriptToken = 50257;
    en.timeTokenBegin = 50363;
    en.transcribeToken = 50358;
    en.translateToken = 50357;
    en.whitespaceToken = 220;
    EXPECT_EQ(english().specialTokens(), en);

    // With no folder given, the wrapper works from the in-memory tokenizer alone.
    WhisperTokenizerWrapper v3(largeV3Like(), std::nullopt);
    EXPECT_EQ(v3.specialTokens().translateToken, 50359);
    EXPECT_EQ(v3.specialTokens().noSpeechToken, 50363);
    EXPECT_EQ(v3.specialTokens().timeTokenBegin, 50365);
    // Only <|en|> and <|yue|> exist in the synthetic vocabulary, so the language set has just
    // those two ids.
    EXPECT_EQ(v3.allLanguageTokens(), (std::set<int>{50259, 50358}));
}

TEST_F(WrapperOverVocabularies, LanguageTokensOfBothVocabularies) {
    // 99 languages in these vocabularies; the table's 100th code ("yue") is left out.
    EXPECT_EQ(multilingual().allLanguageTokens().size(), 99u);
    // The ids run contiguously from 50259 to 50357, which is 99 tokens and matches the count
    // above.
    EXPECT_EQ(*multilingual().allLanguageTokens().begin(), 50259);
    EXPECT_EQ(*multilingual().allLanguageTokens().rbegin(), 50357);
    // The English-only files spell Hebrew "<|iw|>", a code the table does not use.
    EXPECT_EQ(english().allLanguageTokens().size(), 98u);
    EXPECT_FALSE(english().convertTokenToId("<|he|>"));
    // 50258 is <|en|> in the English-only layout.
    EXPECT_TRUE(english().allLanguageTokens().count(50258));
}

// Timestamp ids are computed as begin + k for k*0.02 seconds: k = 50 gives 1.00 and k = 1500 gives
// 30.00. k = 1501 lies past 30 s and has no token.
TEST_F(WrapperOverVocabularies, EnglishOnlyTimestampsConvertThroughComputedIds) {
    const auto& t = english();
    const int begin = t.specialTokens().timeTokenBegin;
    EXPECT_EQ(t.convertIdToToken(begin), "<|0.00|>");
    EXPECT_EQ(t.convertIdToToken(begin + 50), "<|1.00|>");
    EXPECT_EQ(t.convertIdToToken(begin + 1500), "<|30.00|>");
    EXPECT_FALSE(t.convertIdToToken(begin + 1501));
    EXPECT_EQ(t.convertTokenToId("<|1.00|>"), begin + 50);
    EXPECT_EQ(t.convertTokenToId("<|30.00|>"), begin + 1500);
    // 1.01 is off the 0.02 s grid, so it has no id.
    EXPECT_FALSE(t.convertTokenToId("<|1.01|>"));
    // Decoding keeps specials and timestamps as their texts and joins the word pieces between
    // them.
    EXPECT_EQ(t.decode({t.specialTokens().startOfTranscriptToken, begin, 15496, 995, begin + 50}),
              "<|startoftranscript|><|0.00|>Hello world<|1.00|>");
    // The multilingual files have their own timestamp tokens.
    EXPECT_EQ(multilingual().convertTokenToId("<|1.00|>"), 50364 + 50);
    // The encode template puts two specials before the text and one after it; the word-splitting
    // test strips exactly these.
    EXPECT_EQ(multilingual().encode("Hello"), (std::vector<int>{50258, 50363, 15947, 50257}));
}

// Numbers follow a decimal-comma locale while alive: a de_DE.UTF-8 LC_NUMERIC compiled into
// a temporary folder (found through LOCPATH), or nothing when localedef cannot make it.
class DecimalCommaLocale {
public:
    // mkdtemp replaces the XXXXXX with a unique suffix. If it fails, folder_ stays empty and
    // active_ stays false, so the test skips.
    DecimalCommaLocale() {
        char pattern[] = "/tmp/zeduv-locale-XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder_ = pattern;
        // The locale source defines only LC_NUMERIC, with a comma as decimal point, which is all
        // the test needs.
        std::ofstream(folder_ / "comma") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        // The localedef result is not checked; whether setlocale then succeeds is the test that
        // counts, and its output is sent to /dev/null.
        const std::string command = "localedef -c -i '" + (folder_ / "comma").string() + "' -f UTF-8 '" +
                                    (folder_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());
        ::setenv("LOCPATH", folder_.c_str(), 1);
        // LOCPATH, set just before, makes the C library look up the compiled locale inside
        // folder_.
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    // Always restores LC_NUMERIC to "C" so later tests print with a point; the folder is removed
    // only if one was made.
    ~DecimalCommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        ::unsetenv("LOCPATH");
        if (!folder_.empty()) fs::remove_all(folder_);
    }
    bool active() const { return active_; }

private:
    fs::path folder_;
    bool active_ = false;
};

TEST_F(WrapperOverVocabularies, TimestampTextsIgnoreADecimalCommaLocale) {
    DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "could not make a de_DE.UTF-8 numeric locale (localedef from the locales package)";
    char check[16];
    // Proves the locale really took effect before trusting that a missing comma means locale-free
    // code.
    std::snprintf(check, sizeof check, "%.2f", 1.5);
    ASSERT_STREQ(check, "1,50") << "the locale is not in effect";

    const auto& t = english();
    const int begin = t.specialTokens().timeTokenBegin;
    // Index 777 gives 15.54 s, a value with non-zero hundredths. Each text must hold no comma and
    // must convert back to the same id.
    for (int index : {0, 50, 777, 1500}) {
        const auto text = t.convertIdToToken(begin + index);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->find(','), std::string::npos) << *text;
        EXPECT_EQ(t.convertTokenToId(*text), begin + index) << *text;
    }
    EXPECT_EQ(t.decode({begin + 50}), "<|1.00|>");
    // The hub's progress line and the recognizer's JSON numbers are locale-free too.
    platform::hub::HubProgress progress;
    progress.completedBytes = 1;
    progress.totalBytes = 4;
    // 1 of 4 bytes is 25.0%; rfind at position 0 checks only the prefix.
    EXPECT_EQ(progress.description().rfind("Progress: 25.0% (", 0), 0u) << progress.description();
    EXPECT_EQ(murova::coding::fromFloat(1.5f).get<double>(), 1.5);
    // 0.1f must come out as "0.1", not as the longer digits of its widened double value.
    EXPECT_EQ(murova::coding::fromFloat(0.1f).dump(), "0.1");
}

TEST_F(WrapperOverVocabularies, WordsSplitAtSpacesAndPunctuation) {
    const auto& t = multilingual();
    auto ids = t.encode(" Hello world.");
    // Drops the two leading specials and the one trailing special that encode adds.
    std::vector<int> text(ids.begin() + 2, ids.end() - 1);  // without the template's specials
    auto split = t.splitToWordTokens(text);
    EXPECT_EQ(split.words, (std::vector<std::string>{" Hello", " world", "."}));
    std::vector<int> joined;
    for (const auto& w : split.wordTokens) joined.insert(joined.end(), w.begin(), w.end());
    // The word tokens, joined in order, give back exactly the input ids, so splitting neither
    // loses nor reorders tokens.
    EXPECT_EQ(joined, text);

    // A sub-word without a leading space joins the word before it; a special token stands alone.
    std::vector<int> withSpecial = {t.specialTokens().startOfTranscriptToken};
    auto more = t.tokenizer()->encode(" zxqvbnmw", false);
    // The nonsense word must break into several sub-word tokens, or the joining below proves
    // nothing.
    ASSERT_GT(more.size(), 1u);
    withSpecial.insert(withSpecial.end(), more.begin(), more.end());
    auto split2 = t.splitToWordTokens(withSpecial);
    // The sub-words without a leading space merged into one word, and the special token formed its
    // own word.
    EXPECT_EQ(split2.words, (std::vector<std::string>{"<|startoftranscript|>", " zxqvbnmw"}));
}

TEST_F(WrapperOverVocabularies, JapaneseWordsKeepCharactersSpreadOverTokensWhole) {
    const auto& t = multilingual();
    // Rare kanji take several byte tokens each.
    const std::string text = "\u9451\u8cde\u3057\u307e\u3057\u305f\u3002\u9b31\u9676\u3057\u3044\u6191\u9b31";
    auto ids = t.tokenizer()->encode(text, false);
    auto split = t.splitToWordTokens(ids);
    std::string joined;
    bool someWordSpansTokens = false;
    for (std::size_t i = 0; i < split.words.size(); ++i) {
        // No replacement character means no word cut a UTF-8 character between byte tokens.
        EXPECT_EQ(split.words[i].find("\uFFFD"), std::string::npos) << i;
        EXPECT_EQ(t.decode(split.wordTokens[i]), split.words[i]);
        // A word of one code point spread over several tokens shows the splitter kept a
        // multi-token character whole.
        someWordSpansTokens = someWordSpansTokens || (split.wordTokens[i].size() > 1 &&
                                                      platform::core::Text::codePoints(split.words[i]).size() == 1);
        joined += split.words[i];
    }
    EXPECT_EQ(joined, text);
    EXPECT_TRUE(someWordSpansTokens);
    // Kana present gives "ja", Han alone gives "zh", and Latin text gives an empty code.
    EXPECT_EQ(WhisperTokenizerWrapper::dominantLanguage(text), "ja");
    EXPECT_EQ(WhisperTokenizerWrapper::dominantLanguage("\u4f60\u597d\u4e16\u754c"), "zh");
    EXPECT_EQ(WhisperTokenizerWrapper::dominantLanguage("Hello world"), "");
}

class LoadTokenizerTest : public test_hub::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        for (const char* f : {"tokenizer.json", "tokenizer_config.json"}) {
            // Only openai/whisper-base is served, so any other repository fails to download.
            hub.addFile("openai/whisper-base", f, {read(multilingualFolder / f)});
        }
        // Points the hub client at the fake hub, so downloads in these tests read from it.
        platform::core::Defaults::standard().setString(platform::hub::HubApi::endpointDefaultsKey, hub.endpoint());
    }
    void copyTokenizer(const fs::path& to, bool withConfiguration = true) {
        fs::create_directories(to);
        fs::copy_file(multilingualFolder / "tokenizer.json", to / "tokenizer.json");
        if (withConfiguration) fs::copy_file(multilingualFolder / "tokenizer_config.json", to / "tokenizer_config.json");
    }
    std::size_t hubRequests() const { return hub.requestedPaths().size(); }
    // Where a download of openai/whisper-base lands and is first looked for locally.
    fs::path hubFolder() const { return base / "models/openai/whisper-base"; }

    FakeHub hub;
    RecognizerLog log;
};

TEST_F(LoadTokenizerTest, WithNoLocalCopyEachCandidateIsCheckedThenTheHubIsAsked) {
    const auto extra = base / "model-folder";
    // Candidates are checked in order: the hub download folder, base, then each extra folder; only
    // when all miss is the hub asked.
    auto loaded = ModelUtilities::loadTokenizer(ModelVariant::base, base, {extra});
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ((*loaded)->encode("Hello"), (std::vector<int>{50258, 50363, 15947, 50257}));
    const std::vector<std::string> expected = {
        "Checking for local tokenizer at " + (hubFolder() / "tokenizer.json").string() + " - not found",
        "Checking for local tokenizer at " + (base / "tokenizer.json").string() + " - not found",
        "Checking for local tokenizer at " + (extra / "tokenizer.json").string() + " - not found",
        "No tokenizer found in any local search paths",
        "Downloading tokenizer from Hub at file://" + hubFolder().string() + "/",
    };
    EXPECT_EQ(log.lines(), expected);
    auto* wrapper = dynamic_cast<WhisperTokenizerWrapper*>(loaded->get());
    ASSERT_NE(wrapper, nullptr);
    // The wrapper remembers the folder it was loaded from, here the fresh download.
    EXPECT_EQ(wrapper->tokenizerFolder(), hubFolder());

    // The downloaded copy is found locally the next time; the hub is not asked again.
    const auto before = hubRequests();
    log.clear();
    // The second call finds the earlier download first, so the hub request count must not change.
    auto again = ModelUtilities::loadTokenizer(ModelVariant::base, base, {});
    ASSERT_TRUE(again);
    EXPECT_EQ(hubRequests(), before);
    EXPECT_TRUE(log.has("Loading tokenizer from " + hubFolder().string()));
}

TEST_F(LoadTokenizerTest, ATokenizerBesideTheModelIsUsedWithoutTheHub) {
    const auto modelFolder = base / "models/ostrelinc/murova-coreml/openai_whisper-base";
    copyTokenizer(modelFolder);
    auto loaded = ModelUtilities::loadTokenizer(ModelVariant::base, base, {modelFolder});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(hubRequests(), 0u);
    // A tokenizer in the extra folder is used without any hub request.
    EXPECT_TRUE(log.has("Found local tokenizer at " + modelFolder.string()));
    EXPECT_EQ(dynamic_cast<WhisperTokenizerWrapper&>(**loaded).tokenizerFolder(), modelFolder);
}

TEST_F(LoadTokenizerTest, TheHubCopyWinsOverTheTokenizerFolder) {
    copyTokenizer(hubFolder());
    copyTokenizer(base);
    auto loaded = ModelUtilities::loadTokenizer(ModelVariant::base, base, {});
    ASSERT_TRUE(loaded);
    // Only one check line appears: the hub folder is checked first and its copy stops the search
    // before base.
    EXPECT_EQ(log.startingWith("Checking for local tokenizer at ").size(), 1u);
    EXPECT_EQ(hubRequests(), 0u);
}

TEST_F(LoadTokenizerTest, UnusableLocalFilesFallBackToTheHub) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"no configuration", [&](const fs::path& f) { copyTokenizer(f, false); },
         "Tokenizer configuration not found in local config"},
        {"corrupt data",
         [&](const fs::path& f) {
             copyTokenizer(f);
             // Overwrites the copied tokenizer.json with invalid JSON after the copy.
             std::ofstream(f / "tokenizer.json") << "{ truncated";
         },
         "Error loading local tokenizer: Invalid JSON in "},
    };
    for (const auto& c : cases) {
        const auto folder = base / c.what;
        c.prepare(folder);
        log.clear();
        // Clears any earlier download so each case must reach the hub again.
        fs::remove_all(hubFolder());
        auto loaded = ModelUtilities::loadTokenizer(ModelVariant::base, base, {folder});
        EXPECT_TRUE(loaded) << c.what;
        EXPECT_FALSE(log.startingWith(c.line).empty()) << c.what;
        EXPECT_FALSE(log.startingWith("Downloading tokenizer from Hub at ").empty()) << c.what;
    }
}

TEST_F(LoadTokenizerTest, AHubFailureReachesTheCaller) {
    // tinyEn's repository is not served, so the download fails; the error kind and a message
    // naming the repository reach the caller.
    auto loaded = ModelUtilities::loadTokenizer(ModelVariant::tinyEn, base, {});
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), WhisperError::Kind::tokenizerUnavailable);
    EXPECT_NE(loaded.error().message().find("openai/whisper-tiny.en"), std::string::npos);
}
