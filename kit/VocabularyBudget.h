#pragma once
// The vocabulary prompt's budget: which words may be added, what each costs in estimated
// prompt tokens, how full the prompt is and which words are sent. Pure; any thread.
// Word lists are in stored order: oldest first, newest last.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class VocabularyBudget {
public:
    static constexpr int maxWordChars = 64;
    static constexpr int maxWords = 500;
    static constexpr int maxPromptTokens = 111;
    static constexpr double warningFraction = 0.75;
    static constexpr int separatorCost = 1;

    struct Rejection {
        // overBudget: the word alone costs more than the whole prompt budget, so it could
        // never be sent and would keep every other word out of the prompt.
        enum class Kind { duplicate, tooLong, tooMany, empty, overBudget };
        Kind kind;
        std::string existing;  // duplicate: the stored word, as stored
        int limit = 0;         // tooLong: 64; tooMany: 500; overBudget: 111 (tokens)

        static Rejection duplicate(std::string word) { return {Kind::duplicate, std::move(word), 0}; }
        static Rejection tooLong() { return {Kind::tooLong, {}, maxWordChars}; }
        static Rejection tooMany() { return {Kind::tooMany, {}, maxWords}; }
        static Rejection empty() { return {Kind::empty, {}, 0}; }
        static Rejection overBudget() { return {Kind::overBudget, {}, maxPromptTokens}; }
        friend bool operator==(const Rejection&, const Rejection&) = default;
    };

    enum class Zone { comfortable, warning, beyond };

    struct Split {
        std::vector<std::string> inUse;   // the newest words that fit, in list order
        std::vector<std::string> beyond;  // the older words left out, in list order
        friend bool operator==(const Split&, const Split&) = default;
    };

    // nullopt when the word may be added. Tested in order: empty, tooLong, overBudget,
    // duplicate (ignoring case, against the stored words as they are), tooMany.
    static std::optional<Rejection> check(std::string_view word, const std::vector<std::string>& against);
    // Estimated prompt tokens of the word exactly as passed (at least 2).
    static int cost(std::string_view word);
    static int spaceUsed(const std::vector<std::string>& words);
    static int spaceRemaining(const std::vector<std::string>& words);
    static Zone zone(const std::vector<std::string>& words);
    // Walks from the newest word back while the kept words cost at most 111 tokens and
    // number at most 500; stops at the first word that does not fit.
    static Split split(const std::vector<std::string>& words);

    // Whitespace and newlines trimmed at both ends.
    static std::string trimmed(std::string_view word);
};

}  // namespace kit
