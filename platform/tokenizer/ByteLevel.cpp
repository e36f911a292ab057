/*
 * Builds GPT-2 style byte-level tables once and uses them to map bytes to characters and back.
 * `Tables` gives each of the 256 bytes a character: printable bytes keep their own code point, and
 * the rest take 256, 257 and so on. `encode` writes each byte as the UTF-8 of its character, and
 * `decode` reads code points and maps them back. `lossyUtf8` is a separate check that copies valid
 * UTF-8 and replaces each invalid run with U+FFFD.
 */
#include "platform/tokenizer/ByteLevel.h"

#include <unordered_map>

namespace platform::tokenizer::ByteLevel {

namespace {

// Writes one code point as UTF-8; the branch is chosen by how many bits the code point needs.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

struct Tables {
    std::array<std::string, 256> byteToChar;
    std::unordered_map<char32_t, std::uint8_t> charToByte;

    Tables() {
        // Printable bytes stand for themselves; the others take the code points from 256 on,
        // in byte order.
        auto printable = [](int b) {
            return (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE && b <= 0xFF);
        };
        char32_t next = 256;
        // Bytes 0 to 0x20 are not printable, so they take 256 to 288 in order. The space byte 0x20
        // therefore becomes U+0120.
        for (int b = 0; b < 256; ++b) {
            char32_t c = printable(b) ? static_cast<char32_t>(b) : next++;
            byteToChar[static_cast<std::size_t>(b)] = utf8(c);
            charToByte[c] = static_cast<std::uint8_t>(b);
        }
    }
};

const Tables& tables() {
    // Built on first use; the static makes that thread-safe.
    static const Tables t;
    return t;
}

// Reads one UTF-8 code point at `i` of well-formed text; advances `i`.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte alone. Example: C4 A0 gives length 2 and c = (0x04 << 6)
    // | 0x20 = 288, the space's character.
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // A sequence cut short by the end of the text is read as one byte, so the loop below never
    // reads past the end.
    if (i + static_cast<std::size_t>(len) > s.size()) len = 1;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += static_cast<std::size_t>(len);
    return c;
}

}  // namespace

const std::string& charForByte(std::uint8_t byte) { return tables().byteToChar[byte]; }

std::string encode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) out += charForByte(static_cast<std::uint8_t>(ch));
    return out;
}

std::string decode(std::string_view token) {
    const auto& map = tables().charToByte;
    std::string out;
    out.reserve(token.size());
    std::size_t i = 0;
    while (i < token.size()) {
        std::size_t start = i;
        char32_t c = nextCodePoint(token, i);
        auto it = map.find(c);
        if (it != map.end()) {
            out.push_back(static_cast<char>(it->second));
        } else {
            // The bytes of the unknown character are copied through unchanged.
            out.append(token.substr(start, i - start));
        }
    }
    return out;
}

std::string lossyUtf8(std::string_view s) {
    static const std::string replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < n) {
        unsigned char b = at(i);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        int need = 0;
        // `lo` and `hi` bound only the first continuation byte. They rule out overlong forms
        // (after E0 or F0), surrogates (after ED) and values above U+10FFFF (after F4).
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b == 0xE0) {
            need = 2, lo = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            need = 2;
        } else if (b == 0xED) {
            need = 2, hi = 0x9F;
        } else if (b == 0xF0) {
            need = 3, lo = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            need = 3;
        } else if (b == 0xF4) {
            need = 3, hi = 0x8F;
        } else {
            // Stray continuation bytes, C0, C1 and F5 to FF each become one U+FFFD.
            out += replacement;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            unsigned char lower = k == 0 ? lo : 0x80, upper = k == 0 ? hi : 0xBF;
            // On failure `j` stays at the offending byte, so that byte is read again as a new
            // start. Example: E2 82 41 gives one U+FFFD and then 'A'.
            if (j >= n || at(j) < lower || at(j) > upper) {
                ok = false;
                break;
            }
        }
        if (ok) {
            out.append(s.substr(i, j - i));
        } else {
            out += replacement;
        }
        i = j;
    }
    return out;
}

}  // namespace platform::tokenizer::ByteLevel
