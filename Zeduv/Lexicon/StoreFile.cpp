/*
 * Reads and writes a store's file and sorts each read into one of four outcomes. A missing file
 * gives nothing. A file the system refuses is logged, noted in the StoreAccess and left untouched.
 * Text the caller's decode check accepts is returned. Anything else is moved aside under an
 * "unreadable" tag and logged. write declines whenever access.writeBlocked() is true, and it logs
 * any other write failure and records it in the same StoreAccess.
 */
#include "Zeduv/Lexicon/StoreFile.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Logging.h"

#include <system_error>

namespace zeduv::StoreFile {

using platform::core::AccessProblem;
using platform::core::Emoji::warning;
namespace Log = platform::core::Log;

namespace {

void noteRefusal(const std::filesystem::path& file, const std::string& reason, platform::core::StoreAccess& access) {
    Log::event(warning, file.filename().string() + " cannot be read (" + reason +
                            "); starting empty and leaving the file as it is");
    access.note(AccessProblem::Kind::unreadable, file, reason);
}

}  // namespace

std::optional<std::string> readOrSetAside(const std::filesystem::path& file,
                                          const std::function<bool(const std::string&)>& decodes,
                                          platform::core::StoreAccess& access,
                                          std::optional<std::filesystem::path>* keptAs) {
    std::error_code ec;
    // Only a confirmed not_found counts as missing; any other status, an error included, goes on
    // to the read, which decides.
    if (std::filesystem::status(file, ec).type() == std::filesystem::file_type::not_found) return std::nullopt;
    auto text = platform::core::readWholeFile(file);  // a folder on the way that keeps us out: EACCES too
    // Only an access denial is left in place; every other read error ends below in the move aside,
    // like text the decoder rejects.
    if (!text && platform::core::isAccessDenial(text.error().code)) {
        noteRefusal(file, text.error().message, access);
        return std::nullopt;
    }
    // decodes runs only on text that was actually read, so its side effects (as in load) happen
    // only then.
    if (text && decodes(*text)) return std::move(*text);
    const std::string name = file.filename().string();
    auto aside = platform::core::moveAside(file, "unreadable");
    // keptAs is filled only when the move succeeded; on failure it keeps whatever the caller put
    // in it.
    if (aside && keptAs) *keptAs = *aside;
    if (aside)
        Log::event(warning, name + " could not be read; kept as " + aside->filename().string() + ", starting empty");
    else
        Log::event(warning, name + " could not be read and could not be moved aside: " + aside.error().message);
    return std::nullopt;
}

bool write(const std::filesystem::path& file, std::string_view bytes, platform::core::StoreAccess& access) {
    if (access.writeBlocked()) {
        Log::event(warning, file.filename().string() + " is not written: it could not be read, so it is left as it is");
        return false;
    }
    auto result = platform::core::writeFileAtomically(file, bytes);
    if (result) return true;
    Log::event(warning, file.filename().string() + " could not be written: " + result.error().message);
    access.noteWriteError(file, result.error());
    return false;
}

}  // namespace zeduv::StoreFile
