/*
 * Makes random version-4 identifiers from one shared Mersenne Twister, seeded once and guarded by
 * a mutex. It parses and prints the 36-character hyphenated form and hashes the 16 bytes for
 * std::hash. fromString and uuidString use the same dash positions, so printed text parses back to
 * equal bytes.
 */
#include "OstrelCore/UUID.h"

#include <mutex>
#include <random>

namespace ostrelcore {

namespace {

// Two 64-bit draws fill the 16 bytes, each word stored low byte first. The lock is needed because
// every caller shares the engine.
std::array<std::uint8_t, 16> randomBytes() {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::array<std::uint8_t, 16> bytes{};
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        std::uint64_t word = engine();
        for (std::size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    return bytes;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

UUID::UUID() : bytes_(randomBytes()) {
    // Sets the top four bits of byte 6 to 0100, the version field the header names.
    bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);
    // Sets the top two bits of byte 8 to 10, keeping the lower six random.
    bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);
}

// Needs exactly 36 characters with dashes at 8, 13, 18 and 23, and accepts either letter case. The
// version and variant bits are not checked, so any 16 bytes are accepted.
std::optional<UUID> UUID::fromString(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t b = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = hexValue(text[i]);
        int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[b++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return UUID(bytes);
}

// Dashes go before bytes 4, 6, 8 and 10, giving the 8-4-4-4-12 groups that fromString expects.
std::string UUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes_[i] >> 4];
        out += digits[bytes_[i] & 0x0F];
    }
    return out;
}

}  // namespace ostrelcore

std::size_t std::hash<ostrelcore::UUID>::operator()(const ostrelcore::UUID& uuid) const noexcept {
    // Mixes each of the 16 bytes in turn: xor the byte in, then multiply by the fixed odd
    // constant.
    std::size_t h = 1469598103934665603ULL;
    for (std::uint8_t byte : uuid.bytes()) h = (h ^ byte) * 1099511628211ULL;
    return h;
}
