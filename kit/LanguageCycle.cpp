/*
 * The constructor builds the stops once: the favourites with repeats and "auto" removed, in
 * first-seen order, with the current code put first unless it is already among them. next() finds
 * the current code in those stops and steps one on; label() depends only on the current code.
 */
#include "kit/LanguageCycle.h"

#include "platform/core/Text.h"

#include <algorithm>

namespace kit {

LanguageCycle::LanguageCycle(const std::vector<std::string>& favorites, std::string current)
    : current_(std::move(current)) {
    std::vector<std::string> provisional;
    for (const auto& code : favorites) {
        if (code == autoCode) continue;
        // Only the first occurrence of each code is kept, so ["de", "en", "de"] gives ["de",
        // "en"].
        if (std::find(provisional.begin(), provisional.end(), code) == provisional.end()) provisional.push_back(code);
    }
    const bool isFavorite = std::find(provisional.begin(), provisional.end(), current_) != provisional.end();
    if (current_ != autoCode && isFavorite) {
        stops_ = std::move(provisional);
        return;
    }
    stops_.reserve(provisional.size() + 1);
    // Favourites ["de", "en"] give the stops ["auto", "de", "en"] with current "auto", and ["fr",
    // "de", "en"] with current "fr".
    stops_.push_back(current_);
    stops_.insert(stops_.end(), provisional.begin(), provisional.end());
}

std::optional<std::string> LanguageCycle::next() const {
    // A current code with no favourites is the only stop, so there is nothing to step to.
    if (stops_.size() < 2) return std::nullopt;
    auto it = std::find(stops_.begin(), stops_.end(), current_);
    if (it == stops_.end()) return std::nullopt;
    ++it;
    // Stepping past the last stop wraps to the first: stops ["de", "en"] with current "en" give
    // "de".
    return it == stops_.end() ? stops_.front() : *it;
}

LanguageCycle::Label LanguageCycle::label() const {
    if (current_ == autoCode) return Label::globe();
    return Label::ofCode(platform::core::Text::uppercased(current_));
}

}  // namespace kit
