#pragma once
// Matching languages against the language pane's search text, and where the search text
// lies inside a name (for highlighting).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kit::LanguageSearch {

// A range of UTF-16 code units [start, end), what Qt's text layouts count in.
struct Range {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const Range&, const Range&) = default;
};

// Spaces and tabs trimmed, lower-cased: the code begins with the query or the name contains
// it. Accents count ("portugués" does not match "Portuguese / Português"). An empty query
// matches everything.
bool matches(std::string_view code, std::string_view name, std::string_view query);
// The first occurrence of the query (spaces and tabs trimmed) in the text, ignoring case and
// diacritics (ICU collation search at primary strength); nothing for an empty query.
std::optional<Range> matchRange(std::string_view text, std::string_view query);
// Spaces and tabs (not line breaks) trimmed at both ends.
std::string trimmedQuery(std::string_view query);

}  // namespace kit::LanguageSearch
