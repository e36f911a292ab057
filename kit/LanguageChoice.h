#pragma once
// The language a dictation runs in, and where it came from.
#include <optional>
#include <string>

namespace kit {

struct LanguageChoice {
    enum class Kind { configured, detected, remembered, unknown };

    Kind kind = Kind::unknown;
    std::string value;  // empty for unknown

    static LanguageChoice configured(std::string code) { return {Kind::configured, std::move(code)}; }
    static LanguageChoice detected(std::string code) { return {Kind::detected, std::move(code)}; }
    static LanguageChoice remembered(std::string code) { return {Kind::remembered, std::move(code)}; }
    static LanguageChoice unknown() { return {}; }

    // The carried code; nothing for unknown.
    std::optional<std::string> code() const {
        if (kind == Kind::unknown) return std::nullopt;
        return value;
    }

    friend bool operator==(const LanguageChoice&, const LanguageChoice&) = default;
};

}  // namespace kit
