#include "Zeduv/Lexicon/StoreFile.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Logging.h"

#include <system_error>

namespace zeduv::StoreFile {

using platform::core::Emoji::warning;
namespace Log = platform::core::Log;

std::optional<std::string> readOrSetAside(const std::filesystem::path& file,
                                          const std::function<bool(const std::string&)>& decodes,
                                          std::optional<std::filesystem::path>* keptAs) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    auto text = platform::core::readFile(file);
    if (text && decodes(*text)) return text;
    const std::string name = file.filename().string();
    auto aside = platform::core::moveAside(file, "unreadable");
    if (aside && keptAs) *keptAs = *aside;
    if (aside)
        Log::event(warning, name + " could not be read; kept as " + aside->filename().string() + ", starting empty");
    else
        Log::event(warning, name + " could not be read and could not be moved aside: " + aside.error().message);
    return std::nullopt;
}

bool write(const std::filesystem::path& file, std::string_view bytes) {
    auto result = platform::core::writeFileAtomically(file, bytes);
    if (!result) Log::event(warning, file.filename().string() + " could not be written: " + result.error().message);
    return result.hasValue();
}

}  // namespace zeduv::StoreFile
