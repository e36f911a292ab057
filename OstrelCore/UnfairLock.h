#pragma once
// A small non-recursive mutual-exclusion lock with one operation: run a short piece of code
// while holding it. The body must not take the same lock again or wait for other work.
#include <mutex>
#include <type_traits>
#include <utility>

namespace ostrelcore {

class UnfairLock {
public:
    UnfairLock() = default;
    UnfairLock(const UnfairLock&) = delete;
    UnfairLock& operator=(const UnfairLock&) = delete;

    // Runs body under the lock and gives back its result. An exception leaves the lock
    // released and reaches the caller unchanged.
    template <typename Body>
    std::invoke_result_t<Body> withLock(Body&& body) {
        std::lock_guard guard(lock);
        return std::forward<Body>(body)();
    }

private:
    std::mutex lock;
};

}  // namespace ostrelcore
