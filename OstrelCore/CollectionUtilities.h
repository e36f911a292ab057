#pragma once
// Small operations on lists and texts shared by the recognizer and the model catalogue.
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace ostrelcore {

// Consecutive slices of `size` elements, the last one possibly shorter; an empty list gives
// no batches. A size of 0 or less gives one batch holding every element.
template <typename T>
std::vector<std::vector<T>> batched(const std::vector<T>& list, long size) {
    std::vector<std::vector<T>> batches;
    if (list.empty()) return batches;
    if (size <= 0) {
        batches.push_back(list);
        return batches;
    }
    const auto step = static_cast<std::size_t>(size);
    for (std::size_t start = 0; start < list.size(); start += step) {
        const std::size_t end = std::min(start + step, list.size());
        batches.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(start), list.begin() + static_cast<std::ptrdiff_t>(end));
        if (end == list.size()) break;
    }
    return batches;
}

// The elements in the order of their first occurrence.
template <typename T>
std::vector<T> orderedSet(const std::vector<T>& list) {
    std::unordered_set<T> seen;
    std::vector<T> out;
    for (const auto& e : list)
        if (seen.insert(e).second) out.push_back(e);
    return out;
}

// The texts that a POSIX fnmatch pattern (no flags: "*" and "?" also match "/" and a
// leading ".") matches, in their order.
std::vector<std::string> matching(const std::vector<std::string>& texts, const std::string& glob);

// Removes at most `upto` copies of `character` from the end (none when upto <= 0).
std::string trimmingFromEnd(const std::string& text, char32_t character, long upto);

// A prefix ending at the last sentence break, else the last clause break, else before the
// last space, that still encodes to at least `minTokenCount` tokens.
std::optional<std::string> lastNaturalBoundary(const std::string& text, int minTokenCount,
                                               const std::function<std::vector<int>(const std::string&)>& encode);

// An absolute path: "~" expanded to the home folder, relative paths taken from the
// current directory.
std::string resolveAbsolutePath(const std::string& path);

}  // namespace ostrelcore
