/*
 * Wraps a library tokenizer with the ids and conversions Whisper decoding needs, and loads that
 * tokenizer from a local folder or the hub. Construction resolves the special-token ids once and
 * collects the language ids; after that the object only reads. Timestamp ids a vocabulary lacks
 * are turned into text by computedTimestampText, which decode, convertTokenToId and
 * convertIdToToken all share. The word split decodes the text tokens and picks a language by
 * script. It then either cuts on complete code points alone, or also merges pieces that do not
 * start a word.
 */
#include "Murova/WhisperTokenizer.h"

#include "Murova/Constants.h"
#include "OstrelCore/Logging.h"
#include "OstrelCore/NumberFormat.h"
#include "platform/core/Text.h"
#include "platform/hub/HubApi.h"

#include <unicode/uscript.h>

#include <cstdio>
#include <map>

namespace murova {

namespace fs = std::filesystem;
using ostrelcore::Logging;
using platform::core::unexpected;
using platform::tokenizer::Tokenizer;

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;
// Timestamps run from 0.00 s to 30.00 s in steps of 0.02 s.
constexpr int timestampCount = 1501;

}  // namespace

SpecialTokens WhisperTokenizerWrapper::resolveSpecialTokens(const Tokenizer& tokenizer) {
    auto id = [&](const char* text) { return tokenizer.tokenToId(text); };
    const SpecialTokens fixed;
    SpecialTokens s;

    // The task block, in vocabulary order after the language tokens.
    struct Anchor {
        const char* text;
        int offset;
    };
    // Each offset is the anchor's distance from the translate token, so the first anchor the
    // vocabulary knows fixes translate's id. If only <|notimestamps|> is found, at 50363 say,
    // translate becomes 50363 - 5 = 50358. nospeech and nocaptions share offset 4, so either name
    // fills that slot.
    const Anchor anchors[] = {{"<|translate|>", 0}, {"<|transcribe|>", 1}, {"<|startoflm|>", 2}, {"<|startofprev|>", 3},
                              {"<|nospeech|>", 4},  {"<|nocaptions|>", 4}, {"<|notimestamps|>", 5}, {"<|0.00|>", 6}};
    std::optional<int> translate;
    for (const auto& a : anchors) {
        if (auto known = id(a.text)) {
            translate = *known - a.offset;
            break;
        }
    }
    // A token found by its text wins. Otherwise its id comes from the derived translate id plus
    // its offset, and only when no anchor was found does it take the fixed default.
    auto task = [&](const char* text, int offset, int fallback) {
        if (auto known = id(text)) return *known;
        return translate ? *translate + offset : fallback;
    };
    s.translateToken = task("<|translate|>", 0, fixed.translateToken);
    s.transcribeToken = task("<|transcribe|>", 1, fixed.transcribeToken);
    s.startOfPreviousToken = task("<|startofprev|>", 3, fixed.startOfPreviousToken);
    s.noSpeechToken = task("<|nospeech|>", 4, fixed.noSpeechToken);
    s.noTimestampsToken = task("<|notimestamps|>", 5, fixed.noTimestampsToken);
    s.timeTokenBegin = task("<|0.00|>", 6, fixed.timeTokenBegin);

    auto eot = id("<|endoftext|>");
    auto sot = id("<|startoftranscript|>");
    // End and start-of-transcript are adjacent, so either one found gives the other by one step: a
    // start-of-transcript at 50258 gives an end of 50257. The special range begins at the end
    // token, so ids below it are text.
    s.endToken = eot ? *eot : sot ? *sot - 1 : fixed.endToken;
    s.specialTokenBegin = s.endToken;
    s.startOfTranscriptToken = sot ? *sot : eot ? *eot + 1 : fixed.startOfTranscriptToken;
    auto english = id("<|en|>");
    // Without <|en|>, English is taken as the id right after start-of-transcript.
    s.englishToken = english ? *english : s.startOfTranscriptToken + 1;
    s.whitespaceToken = id(" ").value_or(fixed.whitespaceToken);
    return s;
}

WhisperTokenizerWrapper::WhisperTokenizerWrapper(std::shared_ptr<const Tokenizer> tokenizer, std::optional<fs::path> at)
    : tokenizer_(std::move(tokenizer)), tokenizerFolder_(std::move(at)) {
    specialTokens_ = resolveSpecialTokens(*tokenizer_);
    for (const auto& [name, code] : Constants::languages()) {
        (void)name;
        auto languageId = tokenizer_->tokenToId("<|" + code + "|>");
        // A lookup at or below the start of the special range is ignored, so only special ids
        // enter the language set.
        if (languageId && *languageId > specialTokens_.specialTokenBegin) allLanguageTokens_.insert(*languageId);
    }
}

// Gives text only for ids inside the 1501-slot timestamp range that the vocabulary itself cannot
// name. The text is the slot index times 0.02 s, so timeTokenBegin + 50 gives "<|1.00|>".
std::optional<std::string> WhisperTokenizerWrapper::computedTimestampText(int id) const {
    int index = id - specialTokens_.timeTokenBegin;
    if (index < 0 || index >= timestampCount || tokenizer_->idToToken(id)) return std::nullopt;
    // Written with "." whatever the locale: the text must convert back to the id.
    return "<|" + ostrelcore::formatFixed(index * 0.02, 2) + "|>";
}

std::vector<int> WhisperTokenizerWrapper::encode(const std::string& text) const { return tokenizer_->encode(text); }

// Known ids are decoded in runs by the library, and each computed timestamp text is spliced in
// between runs in its place. The library is never handed those ids.
std::string WhisperTokenizerWrapper::decode(const std::vector<int>& tokens) const {
    std::string out;
    std::vector<int> run;
    for (int id : tokens) {
        if (auto stamp = computedTimestampText(id)) {
            out += tokenizer_->decode(run);
            run.clear();
            out += *stamp;
        } else {
            run.push_back(id);
        }
    }
    out += tokenizer_->decode(run);
    return out;
}

std::optional<int> WhisperTokenizerWrapper::convertTokenToId(const std::string& token) const {
    if (auto known = tokenizer_->tokenToId(token)) return known;
    unsigned whole = 0, hundredths = 0;
    char close[3] = {};
    // Accepts "<|W.HH|>" and maps the hundredths to a slot by halving, so "<|1.00|>" gives 100 / 2
    // = 50. The round trip through computedTimestampText then rejects odd hundredths: "<|1.01|>"
    // lands on slot 50, whose text is "<|1.00|>". It also rejects "<|1.5|>", values past the last
    // slot, and ids the vocabulary already names.
    if (std::sscanf(token.c_str(), "<|%u.%2u%2s", &whole, &hundredths, close) == 3 && std::string(close) == "|>") {
        int id = specialTokens_.timeTokenBegin + static_cast<int>((whole * 100 + hundredths) / 2);
        if (auto text = computedTimestampText(id); text && *text == token) return id;
    }
    return std::nullopt;
}

std::optional<std::string> WhisperTokenizerWrapper::convertIdToToken(int id) const {
    if (auto known = tokenizer_->idToToken(id)) return known;
    return computedTimestampText(id);
}

// Counts code points per script. Common, inherited and unknown characters such as digits and
// punctuation count for nothing, and every unlisted script counts toward the empty code. Only a
// strictly greater count replaces the best, so ties go to the code first in map order, and text
// with nothing counted returns empty.
std::string WhisperTokenizerWrapper::dominantLanguage(const std::string& text) {
    std::map<std::string, int> counts;
    int kana = 0;
    for (char32_t c : platform::core::Text::codePoints(text)) {
        UErrorCode status = U_ZERO_ERROR;
        auto script = uscript_getScript(static_cast<UChar32>(c), &status);
        if (U_FAILURE(status)) continue;
        switch (script) {
            case USCRIPT_HAN: ++counts["zh"]; break;
            case USCRIPT_HIRAGANA:
            case USCRIPT_KATAKANA: ++counts["ja"]; ++kana; break;
            case USCRIPT_HANGUL: ++counts["ko"]; break;
            case USCRIPT_THAI: ++counts["th"]; break;
            case USCRIPT_LAO: ++counts["lo"]; break;
            case USCRIPT_MYANMAR: ++counts["my"]; break;
            case USCRIPT_COMMON:
            case USCRIPT_INHERITED:
            case USCRIPT_UNKNOWN: break;
            default: ++counts[""]; break;  // scripts written with spaces between words
        }
    }
    std::string best;
    int bestCount = 0;
    for (const auto& [code, count] : counts) {
        if (count > bestCount) best = code, bestCount = count;
    }
    // Japanese writes most words in kanji; any kana beside them says Japanese.
    if (best == "zh" && kana > 0) best = "ja";
    return best;
}

WordTokens WhisperTokenizerWrapper::splitToWordTokens(const std::vector<int>& tokenIds) const {
    std::vector<int> textTokens;
    for (int id : tokenIds) {
        // Special ids such as timestamps and task tokens are left out so they do not sway the
        // language guess; the split itself still gets the full sequence.
        if (id < specialTokens_.specialTokenBegin) textTokens.push_back(id);
    }
    static const std::set<std::string> unspaced = {"zh", "ja", "th", "lo", "my", "yue"};
    auto language = dominantLanguage(decode(textTokens));
    return unspaced.count(language) ? splitTokensOnUnicode(tokenIds) : splitTokensOnSpaces(tokenIds);
}

// Grows a piece token by token and emits it once its decoded text holds no replacement character,
// so a character whose bytes span several tokens stays in one piece. offset counts the code points
// already emitted, which locates the piece inside the full decode.
WordTokens WhisperTokenizerWrapper::splitTokensOnUnicode(const std::vector<int>& tokens) const {
    using platform::core::Text::codePoints;
    const auto full = codePoints(decode(tokens));
    WordTokens out;
    std::vector<int> current;
    std::size_t offset = 0;
    for (int token : tokens) {
        current.push_back(token);
        auto piece = decode(current);
        auto pieceCps = codePoints(piece);
        std::size_t bad = 0;
        while (bad < pieceCps.size() && pieceCps[bad] != replacementCharacter) ++bad;
        // A replacement character is still accepted when the full decode has one at the same
        // position, since then it is part of the text rather than an incomplete byte sequence.
        bool closed = bad == pieceCps.size() ||
                      (offset + bad < full.size() && full[offset + bad] == replacementCharacter);
        if (!closed) continue;
        out.words.push_back(std::move(piece));
        out.wordTokens.push_back(std::move(current));
        current.clear();
        offset += pieceCps.size();
    }
    return out;
}

// Starts from the code-point pieces and appends each to the previous word unless it begins a new
// one. A new word starts with the first piece, a special token, a piece that starts with a space,
// or a single punctuation character once spaces and tabs are trimmed. For example, pieces " hel",
// "lo", "," give the words " hello" and ",".
WordTokens WhisperTokenizerWrapper::splitTokensOnSpaces(const std::vector<int>& tokens) const {
    auto sub = splitTokensOnUnicode(tokens);
    WordTokens out;
    for (std::size_t i = 0; i < sub.words.size(); ++i) {
        const auto& word = sub.words[i];
        const auto& ids = sub.wordTokens[i];
        bool special = !ids.empty() && ids.front() >= specialTokens_.endToken;
        bool withSpace = !word.empty() && word.front() == ' ';
        auto first = word.find_first_not_of(" \t");
        auto last = word.find_last_not_of(" \t");
        std::string trimmed = first == std::string::npos ? std::string() : word.substr(first, last - first + 1);
        auto scalars = platform::core::Text::codePoints(trimmed);
        bool punctuation = scalars.size() == 1 && platform::core::Text::isPunctuation(scalars[0]);
        if (special || withSpace || punctuation || out.words.empty()) {
            out.words.push_back(word);
            out.wordTokens.push_back(ids);
        } else {
            out.words.back() += word;
            out.wordTokens.back().insert(out.wordTokens.back().end(), ids.begin(), ids.end());
        }
    }
    return out;
}

platform::core::Expected<std::shared_ptr<WhisperTokenizer>, WhisperError> loadTokenizer(
    ModelVariant variant, const std::optional<fs::path>& tokenizerFolder, bool useBackgroundSession) {
    // Searches no extra folders beyond the hub copy and the given folder.
    return ModelUtilities::loadTokenizer(variant, tokenizerFolder, {}, useBackgroundSession);
}

}  // namespace murova

namespace murova::ModelUtilities {

namespace fs = std::filesystem;
using ostrelcore::Logging;
using platform::core::unexpected;
namespace TokenizerFiles = platform::tokenizer::TokenizerFiles;

std::string tokenizerNameForVariant(ModelVariant variant) { return "openai/whisper-" + std::string(description(variant)); }

platform::core::Expected<std::shared_ptr<WhisperTokenizer>, WhisperError> loadTokenizer(
    ModelVariant variant, const std::optional<fs::path>& tokenizerFolder, const std::vector<fs::path>& additionalSearchPaths,
    bool useBackgroundSession) {
    const auto name = tokenizerNameForVariant(variant);
    platform::hub::HubApi::Options options;
    options.downloadBase = tokenizerFolder;
    options.useBackgroundSession = useBackgroundSession;
    const platform::hub::HubApi hub(options);
    const fs::path hubFolder = hub.localRepoLocation(name);

    // The search order is the hub's local copy, then the given folder, then the extra paths. Only
    // the first folder holding the data file is tried, so a broken file there falls through to the
    // hub download, not to later candidates.
    std::vector<fs::path> candidates = {hubFolder};
    if (tokenizerFolder) candidates.push_back(*tokenizerFolder);
    candidates.insert(candidates.end(), additionalSearchPaths.begin(), additionalSearchPaths.end());
    std::optional<fs::path> local;
    for (const auto& candidate : candidates) {
        const auto file = candidate / TokenizerFiles::dataName;
        std::error_code ec;
        bool found = fs::exists(file, ec);
        Logging::debug("Checking for local tokenizer at " + file.string() + " - " + (found ? "found" : "not found"));
        if (found) {
            local = candidate;
            break;
        }
    }

    if (!local) {
        Logging::debug("No tokenizer found in any local search paths");
    } else {
        Logging::debug("Found local tokenizer at " + local->string());
        auto configuration = TokenizerFiles::readConfiguration(*local);
        // The data file is read only after the configuration read succeeded; otherwise data
        // carries the configuration's error, so one message is logged.
        auto data = configuration ? TokenizerFiles::readData(*local)
                                  : platform::core::Expected<platform::core::Json, platform::tokenizer::TokenizerError>(
                                        unexpected(configuration.error()));
        if (!configuration || !data) {
            Logging::debug("Error loading local tokenizer: " + (!configuration ? configuration.error() : data.error()).message);
        } else if (!configuration->has_value()) {
            Logging::debug("Tokenizer configuration not found in local config");
        } else {
            auto built = platform::tokenizer::Tokenizer::build(**configuration, *data, true);
            if (!built) {
                Logging::debug("Error loading local tokenizer: " + built.error().message);
            } else {
                Logging::debug("Loading tokenizer from " + local->string());
                return std::shared_ptr<WhisperTokenizer>(std::make_shared<WhisperTokenizerWrapper>(*built, *local));
            }
        }
    }

    Logging::debug("Downloading tokenizer from Hub at file://" + hubFolder.string() + "/");
    // Every local failure ends here. The two files are fetched into the hub folder and loaded from
    // there, and either failure becomes tokenizerUnavailable with the underlying message.
    auto fetched = hub.snapshot(name, {TokenizerFiles::dataName, TokenizerFiles::configurationName});
    if (!fetched) return unexpected(WhisperError::tokenizerUnavailable(fetched.error().message));
    auto built = TokenizerFiles::load(hubFolder, true);
    if (!built) return unexpected(WhisperError::tokenizerUnavailable(built.error().message));
    return std::shared_ptr<WhisperTokenizer>(std::make_shared<WhisperTokenizerWrapper>(*built, hubFolder));
}

}  // namespace murova::ModelUtilities
