#pragma once
// Test time for the interface: while an AnimationDriver lives, every Qt animation and every
// KitTimers timer stands still until advance(ms) moves them, so a test reads a property
// mid-flight and at the end without sleeping.
#include "Zeduv/Interface/KitTimers.h"

#include <QAnimationDriver>
#include <QCoreApplication>

#include <algorithm>
#include <cstdint>

namespace testsupport {

class AnimationDriver : public QAnimationDriver {
public:
    AnimationDriver() {
        install();
        zeduv::KitTimers::install(&timers_);
    }
    ~AnimationDriver() override {
        zeduv::KitTimers::install(nullptr);
        uninstall();
    }

    // Moves time by `ms`: timers fire at their exact times, and animations are stepped to each
    // of those moments and to the end of the step.
    void advance(std::int64_t ms) {
        const std::int64_t end = now_ + std::max<std::int64_t>(0, ms);
        for (;;) {
            settle();
            const std::int64_t next = timers_.hasPending() ? timers_.nextDue() : end + 1;
            const std::int64_t to = std::min(next, end);
            stepTo(to);
            timers_.advance(to - timers_.now());
            if (to >= end) break;
        }
        settle();
    }

    std::int64_t now() const { return now_; }
    zeduv::ManualKitTimers& timers() { return timers_; }

    // Qt's clock reads the time since the driver (re)started.
    qint64 elapsed() const override { return now_ - startedAt_; }

protected:
    void start() override {
        startedAt_ = now_;
        QAnimationDriver::start();
    }

private:
    // Qt starts a new animation, and then its driver, through two queued calls: both run
    // here, at the current time.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void stepTo(std::int64_t t) {
        now_ = t;
        advanceAnimation();
    }

    std::int64_t now_ = 0;
    std::int64_t startedAt_ = 0;
    zeduv::ManualKitTimers timers_;
};

}  // namespace testsupport
