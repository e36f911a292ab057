/*
 * Starts one QThread with a context object moved onto it, made once on first use; work reaches the
 * thread as queued calls on that context.
 */
#include "platform/audio/AudioThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <mutex>

namespace platform::audio::AudioThread {

namespace {
struct State {
    QThread* thread = nullptr;
    QObject* context = nullptr;
};

State& state() {
    // Never destroyed: the thread lives until the process exits.
    static State* s = [] {
        auto* st = new State;
        st->thread = new QThread;
        st->thread->setObjectName("zeduv-audio");
        st->context = new QObject;
        st->context->moveToThread(st->thread);
        st->thread->start();
        return st;
    }();
    return *s;
}
}  // namespace

bool isAvailable() { return QCoreApplication::instance() != nullptr; }

QThread* thread() { return state().thread; }
QObject* context() { return state().context; }

bool isCurrent() { return QThread::currentThread() == state().thread; }

void runBlocking(const std::function<void()>& fn) {
    if (isCurrent()) {
        fn();
        return;
    }
    // The caller waits until fn has run, so capturing it by reference is sound. Called from the
    // audio thread itself, fn runs directly instead, since a blocking call there would never
    // return.
    QMetaObject::invokeMethod(state().context, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void post(std::function<void()> fn) {
    QMetaObject::invokeMethod(state().context, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

}  // namespace platform::audio::AudioThread
