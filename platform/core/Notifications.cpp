/*
 * Keeps named observers in a map under one mutex and delivers posts on the main queue. The map's
 * entry holds the only shared handle to each handler, and post() takes weak handles to them. A
 * handler whose Observer token has been reset or destroyed before the queued delivery runs is
 * therefore skipped. Each Observer removes its entry when reset, reassigned or destroyed.
 */
#include "platform/core/Notifications.h"

#include "platform/core/Dispatch.h"

#include <vector>

namespace platform::core {

// Drops this token's own registration before taking over the other's; the source is emptied so its
// destructor removes nothing.
NotificationCenter::Observer& NotificationCenter::Observer::operator=(Observer&& o) noexcept {
    if (this != &o) {
        reset();
        center_ = o.center_;
        id_ = o.id_;
        o.center_ = nullptr;
        o.id_ = 0;
    }
    return *this;
}

NotificationCenter::Observer::~Observer() { reset(); }

void NotificationCenter::Observer::reset() {
    if (center_) center_->remove(id_);
    center_ = nullptr;
    id_ = 0;
}

NotificationCenter& NotificationCenter::shared() {
    static NotificationCenter center;
    return center;
}

// Matching handlers are gathered under the lock but run later on the main queue, outside the
// mutex, so a handler may add or remove observers without deadlock.
void NotificationCenter::post(const std::string& name, Json userInfo) {
    std::vector<std::weak_ptr<Handler>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, e] : observers_)
            if (e.name == name) targets.push_back(e.handler);
    }
    Dispatch::main().async([targets = std::move(targets), info = std::move(userInfo)] {
        for (const auto& t : targets)
            if (auto h = t.lock()) (*h)(info);
    });
}

NotificationCenter::Observer NotificationCenter::addObserver(const std::string& name, Handler handler) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only grow, so an id that has been removed is never handed out again.
    std::uint64_t id = nextId_++;
    observers_[id] = Entry{name, std::make_shared<Handler>(std::move(handler))};
    return Observer(this, id);
}

void NotificationCenter::remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    observers_.erase(id);
}

}  // namespace platform::core
