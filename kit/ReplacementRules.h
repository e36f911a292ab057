#pragma once
// Checking and applying replacement rules. Pure; any thread.
#include "kit/ReplacementRule.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kit {

class ReplacementRules {
public:
    // Most characters either side of a rule may have after trimming (120 is allowed).
    static constexpr int maxSideChars = 120;
    // Side length from which the pair field shows its character counter.
    static constexpr int counterAppearsAt = 100;

    // Why a pair is refused.
    struct Rejection {
        enum class Kind { duplicate, tooLong, incomplete, identical };
        Kind kind;
        ReplacementRule existing;  // duplicate: the stored rule with the same heard text
        int limit = 0;             // tooLong: always maxSideChars

        static Rejection duplicate(ReplacementRule rule) { return {Kind::duplicate, std::move(rule), 0}; }
        static Rejection tooLong() { return {Kind::tooLong, {}, maxSideChars}; }
        static Rejection incomplete() { return {Kind::incomplete, {}, 0}; }
        static Rejection identical() { return {Kind::identical, {}, 0}; }
        friend bool operator==(const Rejection&, const Rejection&) = default;
    };

    // Whether the pair may be stored; nullopt when acceptable. `against` is the current
    // list; `editing` the stored rule the pair would replace (skipped in the duplicate test).
    static std::optional<Rejection> check(std::string_view heard, std::string_view write,
                                          const std::vector<ReplacementRule>& against,
                                          const std::optional<ReplacementRule>& editing = std::nullopt);

    // The text with every whole-word, case-insensitive match of a rule's heard text
    // replaced by its write text; longer heard texts first, equal lengths in list order.
    static std::string apply(std::string_view text, const std::vector<ReplacementRule>& rules);

    // Whitespace and newlines trimmed at both ends.
    static std::string trimmed(std::string_view text);
};

}  // namespace kit
