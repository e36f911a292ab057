#pragma once
// Single-shot timers that are not animations (delays before a tooltip shows, hides after a
// pause …). Views take them from KitTimers::current(); tests install ManualKitTimers and step
// time exactly (tests/support/AnimationDriver.h does both animations and timers).
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zeduv {

// A scheduled call; cancel() before it fires and it never does.
class KitTimer {
public:
    virtual ~KitTimer() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

class KitTimers {
public:
    virtual ~KitTimers() = default;
    // Calls `fire` once after `delay` on the main thread, unless `context` is gone by then.
    virtual std::shared_ptr<KitTimer> singleShot(std::chrono::milliseconds delay, QObject* context,
                                                 std::function<void()> fire) = 0;

    // The timers in use: the system's unless a test installed others.
    static KitTimers& current();
    // Installs `timers` (not owned) for the process; nullptr restores the system's.
    static void install(KitTimers* timers);
};

// Time stands still until advance() moves it; due timers fire in order of their time, then
// of their scheduling.
class ManualKitTimers : public KitTimers {
public:
    std::shared_ptr<KitTimer> singleShot(std::chrono::milliseconds delay, QObject* context,
                                         std::function<void()> fire) override;
    // Moves time by `ms`, firing each timer that falls due (a timer scheduled by a firing
    // one fires too when its time comes within the step).
    void advance(std::int64_t ms);
    // The time of the next pending timer, if any.
    std::int64_t nextDue() const;
    bool hasPending() const;
    std::int64_t now() const { return now_; }

private:
    struct Entry;
    std::int64_t now_ = 0;
    std::uint64_t sequence_ = 0;
    std::vector<std::shared_ptr<Entry>> pending_;
};

}  // namespace zeduv
