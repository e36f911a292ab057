#pragma once
// In-process notifications by name ("Zeduv.aiStylesDidChange"), delivered on the main queue.
#include "platform/core/Json.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform::core {

class NotificationCenter {
public:
    using Handler = std::function<void(const Json& userInfo)>;
    // Removes its observer when destroyed.
    class Observer {
    public:
        Observer() = default;
        Observer(NotificationCenter* center, std::uint64_t id) : center_(center), id_(id) {}
        Observer(Observer&& o) noexcept { *this = std::move(o); }
        Observer& operator=(Observer&& o) noexcept;
        ~Observer();
        void reset();

    private:
        NotificationCenter* center_ = nullptr;
        std::uint64_t id_ = 0;
    };

    static NotificationCenter& shared();
    // Queues delivery to every observer of the name on the main queue.
    void post(const std::string& name, Json userInfo = Json::object());
    [[nodiscard]] Observer addObserver(const std::string& name, Handler handler);

private:
    void remove(std::uint64_t id);
    struct Entry {
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    std::mutex mutex_;
    std::map<std::uint64_t, Entry> observers_;
    std::uint64_t nextId_ = 1;
};

}  // namespace platform::core
