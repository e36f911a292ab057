#include "Zeduv/App/ProcessSignals.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace zeduv::ProcessSignals {
namespace {
int pipeFds[2] = {-1, -1};

// Async-signal-safe: one byte, the signal's number, into the pipe.
void onSignal(int signo) {
    const int saved = errno;
    const auto c = static_cast<unsigned char>(signo);
    [[maybe_unused]] auto n = ::write(pipeFds[1], &c, 1);
    errno = saved;
}

void watch(QCoreApplication* app, std::function<void()> beforeImmediateExit) {
    int received = 0;
    for (;;) {
        unsigned char signo = 0;
        const auto n = ::read(pipeFds[0], &signo, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        if (++received == 1) {
            // Thread-safe: queued to the main thread's event loop.
            QMetaObject::invokeMethod(app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
            continue;
        }
        // The event loop did not end after the first signal: leave now.
        if (beforeImmediateExit) beforeImmediateExit();
        ::_exit(128 + signo);
    }
}
}  // namespace

void quitOnTermination(QCoreApplication& app, std::function<void()> beforeImmediateExit) {
    if (pipeFds[0] >= 0) return;
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    ::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
    std::thread(watch, &app, std::move(beforeImmediateExit)).detach();
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &sa, nullptr);
}

}  // namespace zeduv::ProcessSignals
