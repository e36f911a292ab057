/*
 * Encodes text into token ids in two steps, with a rank table read from a file of base64 token and
 * rank pairs. The constructor fills ranks_, and encode needs it. split cuts the text into pieces
 * by code point: contractions, an optional space before a run of one kind, and white space.
 * encodePiece then merges each piece's bytes pair by pair, lowest rank first, and encode joins the
 * ids of all pieces in order.
 */
#include "TiktokenReference.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fstream>
#include <sstream>

namespace test_reference {

namespace {

// Skips any character outside the base64 alphabet, '=' padding included. It adds 6 bits per
// character and emits a byte once 8 are held. Example: "QQ" gives 16, then (16<<6)|16 = 1040 with
// 12 bits; after emitting, 4 bits remain and 1040>>4 = 65, and the leftover bits are dropped.
std::string base64Decode(std::string_view in) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    int buffer = 0, bits = 0;
    for (char c : in) {
        int v = value(c);
        if (v < 0) continue;
        buffer = (buffer << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

enum class Kind { letter, number, space, other };

// White space is tested before the general category, so a white space character is never counted
// as a letter or number.
Kind kindOf(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return Kind::space;
    auto mask = U_GET_GC_MASK(c);
    if (mask & U_GC_L_MASK) return Kind::letter;
    if (mask & U_GC_N_MASK) return Kind::number;
    return Kind::other;
}

}  // namespace

TiktokenReference::TiktokenReference(const std::string& path) {
    std::ifstream in(path);
    std::string token;
    int rank = 0;
    while (in >> token >> rank) ranks_[base64Decode(token)] = rank;
}

std::vector<std::string> TiktokenReference::split(std::string_view text) {
    // Code points with their byte offsets.
    std::vector<UChar32> cps;
    std::vector<std::size_t> offsets;
    int32_t i = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto n = static_cast<int32_t>(text.size());
    while (i < n) {
        offsets.push_back(static_cast<std::size_t>(i));
        UChar32 c;
        U8_NEXT(s, i, n, c);
        cps.push_back(c);
    }
    offsets.push_back(text.size());
    std::vector<std::string> pieces;
    std::size_t count = cps.size();
    std::size_t p = 0;
    auto emit = [&](std::size_t from, std::size_t to) {
        pieces.emplace_back(text.substr(offsets[from], offsets[to] - offsets[from]));
        p = to;
    };
    while (p < count) {
        // Contractions.
        if (cps[p] == '\'' && p + 1 < count) {
            UChar32 a = cps[p + 1];
            UChar32 b = p + 2 < count ? cps[p + 2] : 0;
            if (a == 's' || a == 't' || a == 'm' || a == 'd') {
                emit(p, p + 2);
                continue;
            }
            if ((a == 'r' && b == 'e') || (a == 'v' && b == 'e') || (a == 'l' && b == 'l')) {
                emit(p, p + 3);
                continue;
            }
        }
        // An optional space, then a run of letters, of numbers or of other characters.
        std::size_t start = p;
        std::size_t q = p;
        // A space joins the run that follows only when the next character is not white space, so "
        // hello" stays one piece.
        if (cps[q] == ' ' && q + 1 < count && kindOf(cps[q + 1]) != Kind::space) ++q;
        Kind k = kindOf(cps[q]);
        if (k != Kind::space) {
            std::size_t e = q;
            while (e < count && kindOf(cps[e]) == k) ++e;
            emit(start, e);
            continue;
        }
        // White space: all of a run that ends the text, else all but its last character.
        std::size_t e = p;
        while (e < count && kindOf(cps[e]) == Kind::space) ++e;
        // Example: in "a   b" the three spaces give e - p = 3, so two spaces are emitted and the
        // last one goes with "b" as " b".
        if (e == count || e - p == 1) {
            emit(p, e);
        } else {
            emit(p, e - 1);
        }
    }
    return pieces;
}

std::vector<int> TiktokenReference::encodePiece(const std::string& bytes) const {
    std::vector<std::string> parts;
    for (char c : bytes) parts.emplace_back(1, c);
    // Each round merges the adjacent pair with the lowest rank, taking the leftmost on a tie. It
    // stops when no adjacent pair is in the table.
    while (parts.size() > 1) {
        int best = -1;
        std::size_t at = 0;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            auto it = ranks_.find(parts[i] + parts[i + 1]);
            if (it != ranks_.end() && (best < 0 || it->second < best)) {
                best = it->second;
                at = i;
            }
        }
        if (best < 0) break;
        parts[at] += parts[at + 1];
        parts.erase(parts.begin() + static_cast<long>(at) + 1);
    }
    std::vector<int> ids;
    // Every part left after merging must be in ranks_, single bytes included.
    for (const auto& part : parts) ids.push_back(ranks_.at(part));
    return ids;
}

std::vector<int> TiktokenReference::encode(std::string_view text) const {
    std::vector<int> ids;
    for (const auto& piece : split(text)) {
        auto part = encodePiece(piece);
        ids.insert(ids.end(), part.begin(), part.end());
    }
    return ids;
}

}  // namespace test_reference
