/*
 * Builds the list of token ids to suppress. Each symbol is encoded bare and after a space, and
 * only plain text tokens are kept. The ids go into an ordered set, so duplicates merge and the
 * result comes out ascending.
 */
#include "Murova/NonSpeechTokens.h"

#include <algorithm>
#include <set>
#include <string>

namespace murova {

std::vector<int> nonSpeechTokens(const WhisperTokenizer& tokenizer) {
    // Ids at or above this mark are special tokens. Such ids, and negative ones, are treated as
    // template additions and dropped from each encoding.
    const int specialBegin = tokenizer.specialTokens().specialTokenBegin;
    // The text tokens of a text, without the tokens the tokenizer's template adds around it.
    auto textTokens = [&](const std::string& text) {
        std::vector<int> ids = tokenizer.encode(text);
        std::erase_if(ids, [&](int id) { return id < 0 || id >= specialBegin; });
        return ids;
    };
    static const char* const symbols[] = {
        "\"", "#", "(", ")", "*", "+", "/", ":", ";", "<", "=", ">", "@", "[", "\\", "]", "^", "_", "`", "{", "|", "}",
        "~", "「", "」", "『", "』", "<<", ">>", "<<<", ">>>", "--", "---", "-(", "-[", "('", "(\"", "((", "))", "(((",
        ")))", "[[", "]]", "{{", "}}", "♪♪", "♪♪♪"};
    // Music symbols may take several tokens; their first is safe to forbid.
    static const char* const musicSymbols[] = {"♩", "♪", "♫", "♬", "♭", "♮", "♯"};

    std::set<int> ids;
    for (const char* text : {" -", " '"}) {
        // Only the first token of each encoding is forbidden. This keeps a hyphen or apostrophe
        // from starting a word after a space.
        if (const auto tokens = textTokens(text); !tokens.empty()) ids.insert(tokens.front());
    }
    for (const char* symbol : symbols) {
        for (const std::string& text : {std::string(symbol), " " + std::string(symbol)}) {
            // Only single-token encodings count. If a symbol splits into two tokens, neither piece
            // is added.
            if (const auto tokens = textTokens(text); tokens.size() == 1) ids.insert(tokens.front());
        }
    }
    for (const char* symbol : musicSymbols) {
        for (const std::string& text : {std::string(symbol), " " + std::string(symbol)}) {
            // Music notes keep their first token even when they split into several.
            if (const auto tokens = textTokens(text); !tokens.empty()) ids.insert(tokens.front());
        }
    }
    // Iterating the std::set yields the ids ascending and without repeats.
    return {ids.begin(), ids.end()};
}

}  // namespace murova
