/*
 * Filters replacement rules by a search text. Each match keeps its index in the full list, so
 * callers can edit the right stored rule.
 */
#include "Zeduv/Lexicon/ReplacementSearch.h"

namespace zeduv {

namespace {

bool onlySpacesAndTabs(const QString& text) {
    for (QChar c : text)
        if (c != u' ' && c != u'\t') return false;
    return true;
}

}  // namespace

std::vector<VisibleRule> visibleRules(const std::vector<kit::ReplacementRule>& rules, const QString& query) {
    std::vector<VisibleRule> out;
    // An empty query also counts as blank, since the loop finds nothing to reject. When the query
    // is blank, every rule is kept without looking at the needle.
    const bool all = onlySpacesAndTabs(query);
    const QString needle = query.toLower();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const kit::ReplacementRule& rule = rules[i];
        if (all || QString::fromStdString(rule.heard).toLower().contains(needle) ||
            QString::fromStdString(rule.write).toLower().contains(needle))
            out.push_back({rule, i});
    }
    return out;
}

}  // namespace zeduv
