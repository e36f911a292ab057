/*
 * Serves as Qt's animation driver and as the kit's timer source while it lives, so time moves only
 * through finish. Finish steps to each due kit timer in turn and carries animations and timers to
 * that same moment each time.
 */
#include "Zeduv/DesignReview/DesignQAClock.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace zeduv {

DesignQAClock::DesignQAClock() {
    install();
    KitTimers::install(&timers_);
}

// Unhooks the timers before the driver, which reverses the order of construction.
DesignQAClock::~DesignQAClock() {
    KitTimers::install(nullptr);
    uninstall();
}

void DesignQAClock::settle() {
    // Qt starts a new animation, and then its driver, through two queued calls.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        // Deferred deletions are not delivered by the plain call and need their own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void DesignQAClock::start() {
    startedAt_ = now_;
    QAnimationDriver::start();
}

void DesignQAClock::finish() { advance(finishMs); }

void DesignQAClock::advance(std::int64_t ms) {
    // A negative amount clamps to zero, so time never runs backward.
    const std::int64_t end = now_ + std::max<std::int64_t>(0, ms);
    for (;;) {
        settle();
        // With no timer pending, the next step goes straight to the end.
        const std::int64_t next = timers_.hasPending() ? timers_.nextDue() : end + 1;
        // With now_ 0, end 5000 and a timer due at 120, the loop steps to 120 and fires it, then
        // continues; a due time already past clamps to now_.
        const std::int64_t to = std::min(std::max(next, now_), end);
        now_ = to;
        advanceAnimation();
        timers_.advance(to - timers_.now());
        if (to >= end) break;
    }
    settle();
}

}  // namespace zeduv
