/*
 * Splits the text into grapheme clusters and looks only at the first. It keeps that cluster when
 * at least one of its code points is above 0x7F, so "A😀" yields nothing and "é" is kept.
 */
#include "Zeduv/Styles/EmojiSink.h"

#include "platform/core/Text.h"

#include <algorithm>

namespace zeduv::EmojiSink {

std::optional<std::string> accept(std::string_view arrived) {
    auto characters = platform::core::Text::graphemes(arrived);
    if (characters.empty()) return std::nullopt;
    const std::string& first = characters.front();
    auto points = platform::core::Text::codePoints(first);
    if (std::none_of(points.begin(), points.end(), [](char32_t c) { return c > 0x7F; })) return std::nullopt;
    return first;
}

}  // namespace zeduv::EmojiSink
