#pragma once
// Languages suggested from the system's preferred languages, then the keyboard's: each
// identifier's base code ("pt_BR" gives "pt") when the recogniser knows it, once, up to a
// limit.
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace kit::SuggestedLanguages {

enum class Source { system, keyboard };

struct Suggestion {
    std::string code;
    Source source = Source::system;
    friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

// The lower-cased identifier cut at its first "-" or "_".
std::string baseCode(const std::string& identifier);
std::vector<Suggestion> rank(const std::vector<std::string>& system, const std::vector<std::string>& keyboard,
                             const std::set<std::string>& known, std::size_t limit);
// The codes of the recogniser's table.
std::set<std::string> knownCodes();

}  // namespace kit::SuggestedLanguages
