/*
 * Gives single-shot timers behind a replaceable KitTimers: current() returns an installed one,
 * else a built-in QTimer one. ManualKitTimers keeps a clock in milliseconds that only advance()
 * moves, and it fires due entries by due time, then by creation order. Both skip a callback whose
 * context object was destroyed, and they do so only when a context was given.
 */
#include "Zeduv/Interface/KitTimers.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace zeduv {
namespace {

// Holds itself until it fires or is cancelled, so callers may drop the handle.
class SystemTimer : public KitTimer, public std::enable_shared_from_this<SystemTimer> {
public:
    void start(std::chrono::milliseconds delay, QObject* context, std::function<void()> fire) {
        // The self-reference keeps the timer alive until it fires or is cancelled.
        self_ = shared_from_this();
        timer_.setSingleShot(true);
        timer_.setInterval(delay);
        QPointer<QObject> guard(context);
        const bool hasContext = context != nullptr;
        QObject::connect(&timer_, &QTimer::timeout, [this, guard, hasContext, fire = std::move(fire)] {
            // Released after the timer's own signal has returned.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [keep = std::move(self_)] {}, Qt::QueuedConnection);
            // A context that was given and is gone suppresses the call; with no context the call
            // always runs.
            if (hasContext && !guard) return;
            if (fire) fire();
        });
        timer_.start();
    }
    void cancel() override {
        timer_.stop();
        // Dropping self_ destroys this timer when the caller kept no handle.
        self_.reset();
    }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::shared_ptr<SystemTimer> self_;
};

class SystemTimers : public KitTimers {
public:
    std::shared_ptr<KitTimer> singleShot(std::chrono::milliseconds delay, QObject* context,
                                         std::function<void()> fire) override {
        auto timer = std::make_shared<SystemTimer>();
        timer->start(delay, context, std::move(fire));
        return timer;
    }
};

// A null pointer here means the built-in system timers are used.
KitTimers*& installed() {
    static KitTimers* t = nullptr;
    return t;
}

}  // namespace

KitTimers& KitTimers::current() {
    // install(nullptr) returns to these built-in timers.
    static SystemTimers system;
    return installed() ? *installed() : system;
}

void KitTimers::install(KitTimers* timers) { installed() = timers; }

struct ManualKitTimers::Entry : KitTimer {
    std::int64_t due = 0;
    std::uint64_t order = 0;
    QPointer<QObject> context;
    bool hasContext = false;
    bool active = true;
    std::function<void()> fire;
    void cancel() override { active = false; }
    bool isActive() const override { return active; }
};

std::shared_ptr<KitTimer> ManualKitTimers::singleShot(std::chrono::milliseconds delay, QObject* context,
                                                      std::function<void()> fire) {
    auto e = std::make_shared<Entry>();
    // A negative delay falls due at once: at now 100, a delay of 50 is due at 150 and a delay of
    // -5 at 100.
    e->due = now_ + std::max<std::int64_t>(0, delay.count());
    // The sequence number breaks ties, so timers due at the same time fire in creation order.
    e->order = sequence_++;
    e->context = context;
    e->hasContext = context != nullptr;
    e->fire = std::move(fire);
    pending_.push_back(e);
    return e;
}

bool ManualKitTimers::hasPending() const {
    return std::any_of(pending_.begin(), pending_.end(), [](const auto& e) { return e->active; });
}

std::int64_t ManualKitTimers::nextDue() const {
    std::int64_t next = std::numeric_limits<std::int64_t>::max();
    for (const auto& e : pending_)
        if (e->active) next = std::min(next, e->due);
    return next;
}

void ManualKitTimers::advance(std::int64_t ms) {
    const std::int64_t end = now_ + std::max<std::int64_t>(0, ms);
    for (;;) {
        // Cancelled and fired entries are dropped on every round, so a callback that cancels or
        // adds a timer counts before the next pick.
        std::erase_if(pending_, [](const auto& e) { return !e->active; });
        auto it = std::min_element(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
            return a->due != b->due ? a->due < b->due : a->order < b->order;
        });
        // A timer added by a callback also fires in this call when it falls due before end: at now
        // 100, advance(100) with a callback at 150 that schedules 30 ms runs that timer at 180.
        if (it == pending_.end() || (*it)->due > end) break;
        auto e = *it;
        pending_.erase(it);
        now_ = std::max(now_, e->due);
        // The entry is marked inactive before its call, so isActive() is already false inside the
        // callback.
        e->active = false;
        if (!e->hasContext || e->context) e->fire();
    }
    // The clock ends at `end` even when nothing fell due.
    now_ = end;
}

}  // namespace zeduv
