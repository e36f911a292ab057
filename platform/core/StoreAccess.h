#pragma once
// A store's file that the system refuses for its permissions (or a read-only file system).
// Nothing is wrong with what such a file holds: it is never set aside, reset or written over.
// Unreadable when the store opens, the store runs empty and writes nothing; unwritable, each
// change holds for this run only. Each kind is kept, once per store, until the interface
// takes it to tell the user which file and why.
#include "platform/core/Expected.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace platform::core {

struct AccessProblem {
    enum class Kind { unreadable, unwritable };
    Kind kind;
    std::filesystem::path file;  // the store's path
    std::string reason;          // the system's words ("Permission denied")
    friend bool operator==(const AccessProblem&, const AccessProblem&) = default;
};

// True for the errors of permissions and read-only file systems (EACCES, EPERM, EROFS).
bool isAccessDenial(int error);

class StoreAccess {
public:
    // Notes a refusal of `file`: the first of each kind is kept and reaches the callback (on
    // the calling thread, outside any lock of this object). An unreadable file also blocks
    // every later write.
    void note(AccessProblem::Kind kind, const std::filesystem::path& file, const std::string& reason);
    // Notes the error of a failed write when it is a refusal; other errors are left to the caller.
    void noteWriteError(const std::filesystem::path& file, const Error& error);
    // The oldest problem not yet taken.
    std::optional<AccessProblem> take();
    void setOnProblem(std::function<void()> callback);
    // The file could not be read: writing it would destroy what the user has.
    bool writeBlocked() const;

private:
    mutable std::mutex mutex_;
    std::deque<AccessProblem> pending_;
    bool unreadableNoted_ = false;
    bool unwritableNoted_ = false;
    std::function<void()> onProblem_;
};

}  // namespace platform::core
