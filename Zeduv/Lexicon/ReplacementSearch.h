#pragma once
// Which rules the rules section shows for a search text, widget-free.
#include "kit/ReplacementRule.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace zeduv {

struct VisibleRule {
    kit::ReplacementRule rule;
    std::size_t index;  // position in the store
    friend bool operator==(const VisibleRule&, const VisibleRule&) = default;
};

// Every rule when the query is empty after trimming spaces and tabs; otherwise the rules
// whose heard or write text, lower-cased, contains the query lower-cased as typed (a query
// that ends in a space matches only texts with that space). Store order.
std::vector<VisibleRule> visibleRules(const std::vector<kit::ReplacementRule>& rules, const QString& query);

}  // namespace zeduv
