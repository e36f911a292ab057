#pragma once
// The design review's time: while it lives, every Qt animation and every kit timer stands
// still (no event loop runs during a render) until finish() moves them all on together, so
// fades end at their final values and endless spinners stop at the same angle in every run.
#include "Zeduv/Interface/KitTimers.h"

#include <QAnimationDriver>

#include <cstdint>

namespace zeduv {

class DesignQAClock : public QAnimationDriver {
public:
    // How far finish() moves time: every fade, spring and delayed reveal of the interface
    // ends well within it.
    static constexpr std::int64_t finishMs = 5000;

    DesignQAClock();
    ~DesignQAClock() override;

    // Delivers what is posted (layout requests, queued starts of animations, deferred
    // deletions) without running the event loop's timers.
    static void settle();
    // Moves time by finishMs: due kit timers fire in order and animations are stepped to
    // each of those moments and to the end.
    void finish();

    qint64 elapsed() const override { return now_ - startedAt_; }
    // Milliseconds since the clock was made.
    std::int64_t now() const { return now_; }

protected:
    void start() override;

private:
    void advance(std::int64_t ms);

    std::int64_t now_ = 0;
    std::int64_t startedAt_ = 0;
    ManualKitTimers timers_;
};

}  // namespace zeduv
