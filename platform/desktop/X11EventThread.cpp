/*
 * Runs one X connection's event loop on a thread of its own. run hands each queued event to the
 * handler, then waits in poll on the connection's socket and on a wake pipe; the destructor sets
 * stopping_ and writes to that pipe, so join returns promptly.
 */
#include "platform/desktop/X11EventThread.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform::desktop {

X11EventThread::X11EventThread(std::unique_ptr<X11Display> display, Handler handler)
    : display_(std::move(display)), handler_(std::move(handler)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
    thread_ = std::thread([this] { run(); });
}

X11EventThread::~X11EventThread() {
    stopping_ = true;
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] auto n = ::write(wakeWrite_, &byte, 1);
    }
    if (thread_.joinable()) thread_.join();
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

void X11EventThread::run() {
    Display* d = display_->get();
    const int xfd = ConnectionNumber(d);
    while (!stopping_) {
        // Events Xlib has already read into its queue don't show on the socket, so they are
        // drained before each poll.
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            handler_(d, event);
        }
        pollfd fds[2] = {{xfd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // Without a pipe, poll wakes every 100 ms so stopping_ is still seen.
        const int n = ::poll(fds, wakeRead_ >= 0 ? 2 : 1, wakeRead_ >= 0 ? -1 : 100);
        if (n < 0) continue;
        if (stopping_ || (wakeRead_ >= 0 && (fds[1].revents & POLLIN))) return;
        if (fds[0].revents & (POLLHUP | POLLERR)) return;
    }
}

}  // namespace platform::desktop
