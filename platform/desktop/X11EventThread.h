#pragma once
// Reads the events of one X connection on a thread of its own until destroyed.
#include "platform/desktop/X11Display.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

typedef union _XEvent XEvent;

namespace platform::desktop {

class X11EventThread {
public:
    using Handler = std::function<void(Display*, XEvent&)>;
    // The handler runs on the event thread, once per event of the connection.
    X11EventThread(std::unique_ptr<X11Display> display, Handler handler);
    // Stops the thread (bounded: it only waits in poll) and closes the connection.
    ~X11EventThread();
    X11EventThread(const X11EventThread&) = delete;
    X11EventThread& operator=(const X11EventThread&) = delete;

    Display* display() const { return display_->get(); }

private:
    void run();
    std::unique_ptr<X11Display> display_;
    Handler handler_;
    std::atomic<bool> stopping_{false};
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread thread_;
};

}  // namespace platform::desktop
