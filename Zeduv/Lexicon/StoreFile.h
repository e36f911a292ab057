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

// The decoded contents; nullopt when the file is missing or was unreadable (and moved aside,
// to `keptAs` when given).
std::optional<std::string> readOrSetAside(const std::filesystem::path& file,
                                          const std::function<bool(const std::string&)>& decodes,
                                          std::optional<std::filesystem::path>* keptAs = nullptr);

// What a store read from its file: the value, or where an unreadable file was kept.
template <typename T>
struct Loaded {
    std::optional<T> value;
    std::optional<std::filesystem::path> keptAs;
};

template <typename T>
Loaded<T> load(const std::filesystem::path& file, const std::function<std::optional<T>(const std::string&)>& decode) {
    Loaded<T> loaded;
    auto text = readOrSetAside(
        file,
        [&](const std::string& t) {
            loaded.value = decode(t);
            return loaded.value.has_value();
        },
        &loaded.keptAs);
    if (!text) loaded.value.reset();
    return loaded;
}

// Writes the whole file atomically; false (with a console line) when it fails.
bool write(const std::filesystem::path& file, std::string_view bytes);

}  // namespace zeduv::StoreFile
