#pragma once
// A random (version 4) universally unique identifier.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrelcore {

class UUID {
public:
    // A new random identifier.
    UUID();
    static std::optional<UUID> fromString(std::string_view text);
    // Upper-case canonical form, 8-4-4-4-12 hex digits.
    std::string uuidString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    auto operator<=>(const UUID&) const = default;

private:
    explicit UUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace ostrelcore

template <>
struct std::hash<ostrelcore::UUID> {
    std::size_t operator()(const ostrelcore::UUID& uuid) const noexcept;
};
