#pragma once
// Reading and writing the small JSON files of the word and rule stores. A file that exists
// but cannot be read or decoded is moved aside ("<name>.unreadable-<date>") with a console
// line, so the store's next write cannot destroy what the user had.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zeduv::StoreFile {

// The decoded contents; nullopt when the file is missing or was unreadable (and moved aside).
std::optional<std::string> readOrSetAside(const std::filesystem::path& file,
                                          const std::function<bool(const std::string&)>& decodes);

template <typename T>
std::optional<T> load(const std::filesystem::path& file,
                      const std::function<std::optional<T>(const std::string&)>& decode) {
    std::optional<T> value;
    auto text = readOrSetAside(file, [&](const std::string& t) {
        value = decode(t);
        return value.has_value();
    });
    if (!text) return std::nullopt;
    return value;
}

// Writes the whole file atomically; false (with a console line) when it fails.
bool write(const std::filesystem::path& file, std::string_view bytes);

}  // namespace zeduv::StoreFile
