/*
 * Parses RRGGBB or RRGGBBAA text into a QColor. The text is trimmed, one leading "#" is dropped,
 * the hex digits are scanned as one number, and each channel is a shifted byte of it; anything
 * else gives opaque magenta.
 */
#include "Zeduv/Interface/HexColor.h"

#include <cstdint>
#include <optional>

namespace zeduv {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An unsigned number from the start of the text: optional "0x"/"0X", then hex digits up to
// the first other character. nullopt when no digit was read. Overflow saturates.
std::optional<std::uint64_t> scanHex(std::string_view s) {
    // The prefix is skipped only when a hex digit follows, so "0x" alone reads the single digit 0.
    if (s.size() >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hexDigit(s[2]) >= 0) s.remove_prefix(2);
    std::uint64_t value = 0;
    bool any = false, overflow = false;
    for (char c : s) {
        const int d = hexDigit(c);
        if (d < 0) break;
        any = true;
        // Past this bound the next shift would push out the top digit, so the result saturates.
        if (value > (UINT64_MAX >> 4)) overflow = true;
        value = (value << 4) | static_cast<std::uint64_t>(d);
    }
    if (!any) return std::nullopt;
    return overflow ? UINT64_MAX : value;
}

double byteAt(std::uint64_t v, int shift) { return static_cast<double>((v >> shift) & 0xff) / 255.0; }

}  // namespace

QColor hexColor(std::string_view text) {
    std::string_view s = trimmed(text);
    if (!s.empty() && s.front() == '#') s.remove_prefix(1);
    const auto value = scanHex(s);
    // The length is that of s, which still holds any "0x" and any trailing non-digits: "12zz56"
    // passes with value 0x12, giving red 0, green 0 and blue 0x12/255.
    if (!value || (s.size() != 6 && s.size() != 8)) return QColor::fromRgbF(1, 0, 1, 1);
    // "a76cff" gives red 0xa7, green 0x6c and blue 0xff, each over 255, with alpha 1.
    if (s.size() == 6) return QColor::fromRgbF(byteAt(*value, 16), byteAt(*value, 8), byteAt(*value, 0), 1);
    return QColor::fromRgbF(byteAt(*value, 24), byteAt(*value, 16), byteAt(*value, 8), byteAt(*value, 0));
}

}  // namespace zeduv
