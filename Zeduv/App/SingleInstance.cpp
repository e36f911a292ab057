/*
 * Holds a non-blocking exclusive flock on a lock file for the object's lifetime and records
 * whether it was taken, held elsewhere, or impossible.
 */
#include "Zeduv/App/SingleInstance.h"

#include "platform/core/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zeduv {

std::filesystem::path SingleInstance::defaultLockFile() { return platform::core::Paths::instanceLock(); }

SingleInstance::SingleInstance(const std::filesystem::path& lockFile) {
    if (!platform::core::Paths::ensureDirectory(lockFile.parent_path())) return;
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        outcome_ = Outcome::acquired;
        return;
    }
    // Only EWOULDBLOCK means another holder; other errors give unavailable.
    outcome_ = errno == EWOULDBLOCK ? Outcome::runningAlready : Outcome::unavailable;
    ::close(fd_);
    fd_ = -1;
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace zeduv
