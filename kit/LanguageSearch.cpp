/*
 * Both matchers trim the query with trimmedQuery(). matches() compares lower-cased bytes: a prefix
 * test on the code and a substring test on the name. matchRange() instead runs an ICU collation
 * search at primary strength over UTF-16 text, so case and accents are ignored and its offsets
 * count UTF-16 units.
 */
#include "kit/LanguageSearch.h"

#include "platform/core/Text.h"

#include <unicode/coll.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

#include <memory>

namespace kit::LanguageSearch {

std::string trimmedQuery(std::string_view query) {
    const auto first = query.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = query.find_last_not_of(" \t");
    return std::string(query.substr(first, last - first + 1));
}

bool matches(std::string_view code, std::string_view name, std::string_view query) {
    const std::string q = platform::core::Text::lowercased(trimmedQuery(query));
    // An empty or all-blank query keeps every language in the list.
    if (q.empty()) return true;
    // The code matches only by prefix: "eng" matches the query "en", but "ben" does so only if its
    // name contains "en".
    if (platform::core::Text::lowercased(code).starts_with(q)) return true;
    return platform::core::Text::lowercased(name).find(q) != std::string::npos;
}

std::optional<Range> matchRange(std::string_view text, std::string_view query) {
    const std::string q = trimmedQuery(query);
    // Unlike matches(), an empty query yields no range, so nothing is highlighted.
    if (q.empty() || text.empty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> base(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    // StringSearch needs a RuleBasedCollator; if the root collator is not one, the cast gives null
    // and no range is returned.
    auto* collator = dynamic_cast<icu::RuleBasedCollator*>(base.get());
    if (U_FAILURE(status) || collator == nullptr) return std::nullopt;
    // Primary strength compares base letters only, so "e", "E" and "é" count as equal.
    collator->setStrength(icu::Collator::PRIMARY);
    const auto pattern = icu::UnicodeString::fromUTF8(icu::StringPiece(q.data(), static_cast<int32_t>(q.size())));
    const auto target = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The search borrows the collator. It is declared after `base`, so it is destroyed first and
    // never outlives the collator.
    icu::StringSearch search(pattern, target, collator, nullptr, status);
    if (U_FAILURE(status)) return std::nullopt;
    const int32_t at = search.first(status);
    if (U_FAILURE(status) || at == USEARCH_DONE) return std::nullopt;
    const auto start = static_cast<std::size_t>(at);
    // The end comes from the matched length, not the query's length, because text that is equal at
    // primary strength need not have the same number of code units.
    return Range{start, start + static_cast<std::size_t>(search.getMatchedLength())};
}

}  // namespace kit::LanguageSearch
