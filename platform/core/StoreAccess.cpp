/*
 * Records permission refusals for a store, keeping at most one problem of each kind. Each recorded
 * problem is queued for the interface, which removes it with take(). The callback is copied under
 * the mutex but called after it is released. An unreadable problem also makes writeBlocked() true
 * for the rest of the object's life.
 */
#include "platform/core/StoreAccess.h"

#include <cerrno>
#include <cstring>

namespace platform::core {

bool isAccessDenial(int error) { return error == EACCES || error == EPERM || error == EROFS; }

void StoreAccess::note(AccessProblem::Kind kind, const std::filesystem::path& file, const std::string& reason) {
    std::function<void()> callback;
    {
        std::lock_guard lock(mutex_);
        // The flag for the given kind is chosen by reference, so a repeated note of the same kind
        // returns here without queueing or calling back.
        bool& noted = kind == AccessProblem::Kind::unreadable ? unreadableNoted_ : unwritableNoted_;
        if (noted) return;
        noted = true;
        pending_.push_back(AccessProblem{kind, file, reason});
        callback = onProblem_;
    }
    // The callback runs after the lock is released, so it may call take(); the mutex is not
    // recursive and would otherwise deadlock.
    if (callback) callback();
}

void StoreAccess::noteWriteError(const std::filesystem::path& file, const Error& error) {
    if (isAccessDenial(error.code)) note(AccessProblem::Kind::unwritable, file, std::strerror(error.code));
}

std::optional<AccessProblem> StoreAccess::take() {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return std::nullopt;
    AccessProblem first = std::move(pending_.front());
    pending_.pop_front();
    return first;
}

void StoreAccess::setOnProblem(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    onProblem_ = std::move(callback);
}

bool StoreAccess::writeBlocked() const {
    std::lock_guard lock(mutex_);
    // Only the unreadable flag blocks writes; an unwritable note does not.
    return unreadableNoted_;
}

}  // namespace platform::core
