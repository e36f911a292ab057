#pragma once
// Random (version 4) UUIDs in the upper-case canonical form that the stored files use.
#include <optional>
#include <string>

namespace platform::core::Uuid {
std::string make();
// The canonical upper-case form of a UUID string, or nullopt when it is not one.
std::optional<std::string> normalized(const std::string& text);
}  // namespace platform::core::Uuid
