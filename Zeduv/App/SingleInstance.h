#pragma once
// One Zeduv per user and display: an exclusive flock on the lock file of Paths::instanceLock()
// (which does not follow XDG_RUNTIME_DIR), taken before anything else is opened. The lock
// lives as long as the object (and goes with the process, however it ends).
#include <filesystem>

namespace zeduv {

class SingleInstance {
public:
    enum class Outcome {
        acquired,       // this process is the one
        runningAlready, // another process holds the lock
        unavailable,    // no lock could be made (the folder is not writable): run anyway
    };

    // The lock file of this user and display (Paths::instanceLock()).
    static std::filesystem::path defaultLockFile();

    explicit SingleInstance(const std::filesystem::path& lockFile = defaultLockFile());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Outcome outcome() const { return outcome_; }

private:
    int fd_ = -1;
    Outcome outcome_ = Outcome::unavailable;
};

}  // namespace zeduv
