/*
 * Builds a Tokenizer from the parsed tokenizer.json and tokenizer_config.json, then encodes and
 * decodes with it. buildFromJson reads the model and checks the normalizer, pre-tokenizer and
 * decoder. It then collects added tokens, indexes them by first byte, and reads the post-processor
 * template into prefix and suffix ids. build wraps it so that JSON type errors become a
 * malformed-file error. encode finds added tokens in the text and passes the text between them to
 * the pre-tokenizer and the byte-pair model; decode joins model pieces as bytes and writes added
 * tokens verbatim. The TokenizerFiles functions read both files from a folder and call build.
 */
#include "platform/tokenizer/Tokenizer.h"

#include "platform/tokenizer/ByteLevel.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace platform::tokenizer {

using platform::core::Expected;
using platform::core::Json;
using platform::core::unexpected;

namespace {

TokenizerError unsupported(std::string message) {
    return TokenizerError{TokenizerError::Kind::unsupported, std::move(message)};
}

// Returns an empty string when the component is not an object or has no string "type", so an
// absent component matches no type name.
std::string typeOf(const Json& component) {
    if (!component.is_object()) return {};
    auto it = component.find("type");
    return it != component.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Base names only; buildFromJson strips a trailing "Fast" before looking a class up here.
constexpr std::array knownTokenizerClasses = {
    "WhisperTokenizer", "GPT2Tokenizer", "CodeGenTokenizer", "GPTNeoXTokenizer", "PreTrainedTokenizer",
};

// The split pattern and prefix-space flag of the pre-tokenizer, or an error.
Expected<PreTokenizer, TokenizerError> readPreTokenizer(const Json& component, bool strict) {
    std::optional<std::string> pattern;
    bool addPrefixSpace = false;
    // A "Sequence" contributes its stages in order; any other non-null component is a single
    // stage, and null gives none.
    std::vector<const Json*> stages;
    if (typeOf(component) == "Sequence" && component.contains("pretokenizers") && component["pretokenizers"].is_array()) {
        for (const auto& stage : component["pretokenizers"]) stages.push_back(&stage);
    } else if (!component.is_null()) {
        stages.push_back(&component);
    }
    for (const Json* stage : stages) {
        auto type = typeOf(*stage);
        std::optional<std::string> stagePattern;
        if (type == "ByteLevel") {
            // add_prefix_space comes from the last ByteLevel stage; use_regex defaults to true and
            // then brings in the GPT-2 split pattern.
            addPrefixSpace = stage->value("add_prefix_space", false);
            if (stage->value("use_regex", true)) stagePattern = std::string(PreTokenizer::gpt2Pattern);
        } else if (type == "Split") {
            const Json& p = stage->contains("pattern") ? (*stage)["pattern"] : Json();
            auto behavior = stage->value("behavior", std::string("Isolated"));
            bool invert = stage->value("invert", false);
            // Only an isolated, non-inverted regex split maps onto PreTokenizer; other Split forms
            // are dropped when not strict.
            if (p.is_object() && p.contains("Regex") && p["Regex"].is_string() && behavior == "Isolated" && !invert) {
                stagePattern = p["Regex"].get<std::string>();
            } else if (strict) {
                return unexpected(unsupported("Unsupported Split pre-tokenizer"));
            }
        } else if (strict) {
            return unexpected(unsupported("Unsupported pre-tokenizer: " + type));
        }
        if (stagePattern) {
            // When not strict, the first pattern found is kept and later ones are ignored.
            if (pattern && strict) return unexpected(unsupported("More than one split pattern in the pre-tokenizer"));
            if (!pattern) pattern = std::move(stagePattern);
        }
    }
    // With no pattern the text is not split, but the prefix-space flag still applies.
    if (!pattern) {
        auto p = PreTokenizer::whole();
        p.addPrefixSpace = addPrefixSpace;
        return p;
    }
    auto p = PreTokenizer::fromPattern(*pattern);
    if (!p) return unexpected(p.error());
    p->addPrefixSpace = addPrefixSpace;
    return std::move(p).value();
}

}  // namespace

Tokenizer::Tokenizer(BytePairEncoding model, PreTokenizer preTokenizer)
    : model_(std::move(model)), preTokenizer_(std::move(preTokenizer)), addedByFirstByte_(256) {}

Expected<std::shared_ptr<const Tokenizer>, TokenizerError> Tokenizer::build(const Json& configuration, const Json& data,
                                                                            bool strict) {
    // The reading below checks what it relies on, but a valid file may still give a field
    // another type than the format's ("special": "true"); the JSON library throws then, and
    // the files are simply malformed.
    try {
        return buildFromJson(configuration, data, strict);
    } catch (const std::exception& error) {
        return unexpected(TokenizerError::malformedFile(std::string("The tokenizer files have a field of the wrong type: ") + error.what()));
    }
}

Expected<std::shared_ptr<const Tokenizer>, TokenizerError> Tokenizer::buildFromJson(const Json& configuration,
                                                                                    const Json& data, bool strict) {
    if (!data.is_object()) return unexpected(TokenizerError::malformedFile("The tokenizer data is not a JSON object"));
    if (!configuration.is_null() && !configuration.is_object()) {
        return unexpected(TokenizerError::malformedFile("The tokenizer configuration is not a JSON object"));
    }
    std::string tokenizerClass;
    if (configuration.is_object() && configuration.contains("tokenizer_class") && configuration["tokenizer_class"].is_string()) {
        tokenizerClass = configuration["tokenizer_class"].get<std::string>();
        std::string base = tokenizerClass;
        // "GPT2TokenizerFast" is looked up as "GPT2Tokenizer"; the size check keeps a class named
        // just "Fast" whole.
        if (base.size() > 4 && base.ends_with("Fast")) base.resize(base.size() - 4);
        bool known = std::find(knownTokenizerClasses.begin(), knownTokenizerClasses.end(), base) != knownTokenizerClasses.end();
        if (strict && !known) return unexpected(unsupported("Unsupported tokenizer class: " + tokenizerClass));
    }

    if (!data.contains("model")) return unexpected(TokenizerError::malformedFile("The tokenizer data has no model"));
    auto model = BytePairEncoding::fromJson(data["model"]);
    if (!model) return unexpected(model.error());

    const Json none;
    auto normalizer = data.contains("normalizer") ? data["normalizer"] : none;
    // Any normalizer is unsupported, whatever its type; when not strict it is ignored.
    if (!normalizer.is_null() && strict) return unexpected(unsupported("Unsupported normalizer: " + typeOf(normalizer)));

    auto pre = readPreTokenizer(data.contains("pre_tokenizer") ? data["pre_tokenizer"] : none, strict);
    if (!pre) return unexpected(pre.error());

    auto decoder = data.contains("decoder") ? data["decoder"] : none;
    // A missing decoder yields an empty type, so strict mode rejects it too.
    if (strict && typeOf(decoder) != "ByteLevel") return unexpected(unsupported("Unsupported decoder: " + typeOf(decoder)));

    auto tokenizer = std::make_shared<Tokenizer>(std::move(model).value(), std::move(pre).value());
    tokenizer->tokenizerClass_ = tokenizerClass;

    // Added tokens: from the data, then any the configuration adds.
    auto addToken = [&](TokenId id, const std::string& content, bool special) {
        // Empty content is skipped, which the first-byte index below relies on when it reads
        // content[0]. Content that is already registered keeps its first entry, so a token from
        // the data wins over one from the configuration. An id seen again points at the newer
        // entry.
        if (content.empty() || tokenizer->addedByContent_.count(content)) return;
        tokenizer->addedByContent_[content] = tokenizer->added_.size();
        tokenizer->addedById_[id] = tokenizer->added_.size();
        tokenizer->added_.push_back(AddedToken{id, content, special});
    };
    if (data.contains("added_tokens") && data["added_tokens"].is_array()) {
        for (const auto& t : data["added_tokens"]) {
            // A malformed entry in the data fails the build even when not strict, whereas
            // malformed configuration entries below are skipped.
            if (!t.is_object() || !t.contains("id") || !t["id"].is_number_integer() || !t.contains("content") ||
                !t["content"].is_string()) {
                return unexpected(TokenizerError::malformedFile("Malformed added token"));
            }
            addToken(t["id"].get<TokenId>(), t["content"].get<std::string>(), t.value("special", false));
        }
    }
    if (configuration.is_object() && configuration.contains("added_tokens_decoder") &&
        configuration["added_tokens_decoder"].is_object()) {
        for (auto it = configuration["added_tokens_decoder"].begin(); it != configuration["added_tokens_decoder"].end(); ++it) {
            const auto& t = it.value();
            if (!t.is_object() || !t.contains("content") || !t["content"].is_string()) continue;
            TokenId id = 0;
            try {
                // Keys of added_tokens_decoder are ids written as decimal strings, such as
                // "50257"; keys that do not parse are skipped.
                id = std::stoi(it.key());
            } catch (...) {
                continue;
            }
            addToken(id, t["content"].get<std::string>(), t.value("special", false));
        }
    }
    // Runs only after all tokens are registered, so every token lands in the group of its first
    // byte.
    for (std::size_t i = 0; i < tokenizer->added_.size(); ++i) {
        auto first = static_cast<unsigned char>(tokenizer->added_[i].content[0]);
        tokenizer->addedByFirstByte_[first].push_back(i);
    }
    for (auto& group : tokenizer->addedByFirstByte_) {
        // Longest first, so at any position the longest added token matches: "<|endoftext|>" is
        // tried before a shorter "<|". The stable sort keeps registration order among tokens of
        // equal length.
        std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
            return tokenizer->added_[a].content.size() > tokenizer->added_[b].content.size();
        });
    }

    // The template that puts special tokens around a single text.
    auto post = data.contains("post_processor") ? data["post_processor"] : none;
    std::vector<const Json*> processors;
    if (typeOf(post) == "Sequence" && post.contains("processors") && post["processors"].is_array()) {
        for (const auto& p : post["processors"]) processors.push_back(&p);
    } else if (!post.is_null()) {
        processors.push_back(&post);
    }
    for (const Json* p : processors) {
        auto type = typeOf(*p);
        if (type == "ByteLevel") continue;
        if (type != "TemplateProcessing") {
            if (strict) return unexpected(unsupported("Unsupported post-processor: " + type));
            continue;
        }
        const Json& single = (*p).contains("single") ? (*p)["single"] : none;
        const Json& specials = (*p).contains("special_tokens") ? (*p)["special_tokens"] : none;
        if (!single.is_array()) return unexpected(TokenizerError::malformedFile("Template without a single-text form"));
        // Pieces before the "Sequence" placeholder go to the prefix and those after it to the
        // suffix; several template processors all append to both.
        bool afterText = false;
        for (const auto& piece : single) {
            if (piece.contains("Sequence")) {
                afterText = true;
                continue;
            }
            if (!piece.contains("SpecialToken")) return unexpected(TokenizerError::malformedFile("Malformed template piece"));
            auto name = piece["SpecialToken"].value("id", std::string());
            std::vector<TokenId> ids;
            // Ids come from the template's special_tokens map, or else from the vocabulary and the
            // added tokens registered above, which is why this step runs after them. An unknown
            // name fails the build even when not strict.
            if (specials.is_object() && specials.contains(name) && specials[name].contains("ids")) {
                for (const auto& id : specials[name]["ids"]) ids.push_back(id.get<TokenId>());
            } else if (auto id = tokenizer->tokenToId(name)) {
                ids.push_back(*id);
            } else {
                return unexpected(TokenizerError::malformedFile("Template names an unknown token: " + name));
            }
            auto& target = afterText ? tokenizer->suffix_ : tokenizer->prefix_;
            target.insert(target.end(), ids.begin(), ids.end());
        }
    }
    return std::shared_ptr<const Tokenizer>(std::move(tokenizer));
}

// Requires pos < text.size(). Returns the index in added_ of the first token in the byte's group
// that matches at pos, which is the longest by the group's order.
std::optional<std::size_t> Tokenizer::addedTokenAt(std::string_view text, std::size_t pos) const {
    for (std::size_t index : addedByFirstByte_[static_cast<unsigned char>(text[pos])]) {
        const auto& content = added_[index].content;
        if (text.compare(pos, content.size(), content) == 0) return index;
    }
    return std::nullopt;
}

void Tokenizer::encodeText(std::string_view text, std::vector<TokenId>& out) const {
    for (auto word : preTokenizer_.split(text)) model_.encodeWord(word, out);
}

std::vector<TokenId> Tokenizer::encode(std::string_view input, bool addSpecialTokens) const {
    // The input is first made valid UTF-8, as the pre-tokenizer's offset walk expects. The prefix
    // space is added before the scan, so it becomes part of the first segment.
    std::string text = ByteLevel::lossyUtf8(input);
    if (preTokenizer_.addPrefixSpace && !text.empty() && text.front() != ' ') text.insert(text.begin(), ' ');
    std::vector<TokenId> ids;
    // A rough size estimate; the vector still grows if it is too small.
    ids.reserve(text.size() / 3 + prefix_.size() + suffix_.size() + 4);
    if (addSpecialTokens) ids.insert(ids.end(), prefix_.begin(), prefix_.end());
    std::size_t segmentStart = 0;
    std::size_t pos = 0;
    // Scans byte by byte and encodes the text between added tokens as one segment. Example: with
    // added token "<|x|>", "a<|x|>b" yields the ids of "a", then the added id, then the ids of
    // "b".
    while (pos < text.size()) {
        auto found = added_.empty() ? std::nullopt : addedTokenAt(text, pos);
        if (!found) {
            ++pos;
            continue;
        }
        encodeText(std::string_view(text).substr(segmentStart, pos - segmentStart), ids);
        ids.push_back(added_[*found].id);
        pos += added_[*found].content.size();
        segmentStart = pos;
    }
    // The remaining segment; an empty one splits into no words and adds nothing.
    encodeText(std::string_view(text).substr(segmentStart), ids);
    if (addSpecialTokens) ids.insert(ids.end(), suffix_.begin(), suffix_.end());
    return ids;
}

std::string Tokenizer::decode(std::span<const TokenId> ids, bool skipSpecialTokens) const {
    std::string out;
    std::string bytes;
    // Model pieces are gathered as raw bytes and converted together, so a character whose bytes
    // span several tokens comes out whole; only bytes still broken at a flush become U+FFFD.
    auto flush = [&] {
        if (bytes.empty()) return;
        out += ByteLevel::lossyUtf8(bytes);
        bytes.clear();
    };
    for (TokenId id : ids) {
        auto added = addedById_.find(id);
        if (added != addedById_.end()) {
            const auto& token = added_[added->second];
            // A skipped special token does not flush, so the bytes on either side of it are
            // joined.
            if (skipSpecialTokens && token.special) continue;
            // Flushing before an added token is written keeps the output in the order of the ids.
            flush();
            out += token.content;
            continue;
        }
        // Ids that are neither added nor in the model are dropped.
        if (const std::string* piece = model_.idToToken(id)) bytes += ByteLevel::decode(*piece);
    }
    flush();
    return out;
}

std::optional<TokenId> Tokenizer::tokenToId(std::string_view token) const {
    // Added tokens are looked up first, so content that is also a model piece resolves to the
    // added id.
    auto it = addedByContent_.find(std::string(token));
    if (it != addedByContent_.end()) return added_[it->second].id;
    return model_.tokenToId(token);
}

std::optional<std::string> Tokenizer::idToToken(TokenId id) const {
    auto it = addedById_.find(id);
    if (it != addedById_.end()) return added_[it->second].content;
    if (const std::string* piece = model_.idToToken(id)) return *piece;
    return std::nullopt;
}

bool Tokenizer::isSpecial(TokenId id) const {
    auto it = addedById_.find(id);
    return it != addedById_.end() && added_[it->second].special;
}

std::size_t Tokenizer::vocabularySize() const {
    std::size_t size = model_.size();
    // Added ids may lie beyond the model: a model of 50257 pieces with an added id 50363 gives a
    // size of 50364.
    for (const auto& t : added_) size = std::max(size, static_cast<std::size_t>(t.id) + 1);
    return size;
}

namespace TokenizerFiles {

namespace {

Expected<Json, TokenizerError> readJson(const std::filesystem::path& file) {
    // Binary mode keeps the bytes exactly as stored.
    std::ifstream in(file, std::ios::binary);
    if (!in) return unexpected(TokenizerError{TokenizerError::Kind::fileUnreadable, "Cannot read " + file.string()});
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // bad() catches a read failure that happens after the file was opened.
    if (in.bad()) return unexpected(TokenizerError{TokenizerError::Kind::fileUnreadable, "Cannot read " + file.string()});
    auto parsed = platform::core::JsonText::parse(buffer.str());
    if (!parsed) return unexpected(TokenizerError{TokenizerError::Kind::invalidJson, "Invalid JSON in " + file.string()});
    return std::move(*parsed);
}

}  // namespace

Expected<std::optional<Json>, TokenizerError> readConfiguration(const std::filesystem::path& folder) {
    auto file = folder / configurationName;
    std::error_code ec;
    // A failed existence check, with the error left in ec, counts as no file.
    if (!std::filesystem::exists(file, ec)) return std::optional<Json>();
    auto json = readJson(file);
    if (!json) return unexpected(json.error());
    return std::optional<Json>(std::move(json).value());
}

Expected<Json, TokenizerError> readData(const std::filesystem::path& folder) {
    auto file = folder / dataName;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return unexpected(TokenizerError{TokenizerError::Kind::fileMissing, "No " + std::string(dataName) + " in " + folder.string()});
    }
    return readJson(file);
}

Expected<std::shared_ptr<const Tokenizer>, TokenizerError> load(const std::filesystem::path& folder, bool strict) {
    auto configuration = readConfiguration(folder);
    if (!configuration) return unexpected(configuration.error());
    auto data = readData(folder);
    if (!data) return unexpected(data.error());
    // Without a configuration file, build receives a null Json.
    return Tokenizer::build(configuration->value_or(Json()), *data, strict);
}

}  // namespace TokenizerFiles

}  // namespace platform::tokenizer
