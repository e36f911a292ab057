#pragma once
// Reading and writing the small JSON files of the word and rule stores. A file that exists
// but cannot be decoded (or is no file) is moved aside ("<name>.unreadable-<date>") with a
// console line, so the store's next write cannot destroy what the user had. A file the
// system refuses for its permissions is left as it is: the store runs empty, never writes
// it, and notes the problem in its StoreAccess for the user to be told.
#include "platform/core/StoreAccess.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zeduv::StoreFile {

// The decoded contents; nullopt when the file is missing, refused (noted in `access`) or was
// unreadable (and moved aside, to `keptAs` when given).
std::optional<std::string> readOrSetAside(const std::filesystem::path& file,
                                          const std::function<bool(const std::string&)>& decodes,
                                          platform::core::StoreAccess& access,
                                          std::optional<std::filesystem::path>* keptAs = nullptr);

// What a store read from its file: the value, or where an unreadable file was kept.
template <typename T>
struct Loaded {
    std::optional<T> value;
    std::optional<std::filesystem::path> keptAs;
};

template <typename T>
Loaded<T> load(const std::filesystem::path& file, platform::core::StoreAccess& access,
               const std::function<std::optional<T>(const std::string&)>& decode) {
    Loaded<T> loaded;
    auto text = readOrSetAside(
        file,
        [&](const std::string& t) {
            loaded.value = decode(t);
            return loaded.value.has_value();
        },
        access, &loaded.keptAs);
    if (!text) loaded.value.reset();
    return loaded;
}

// Writes the whole file atomically; false (with a console line) when it fails, or when the
// file could not be read at load and so must not be written over.
bool write(const std::filesystem::path& file, std::string_view bytes, platform::core::StoreAccess& access);

}  // namespace zeduv::StoreFile
