#pragma once
// A connection to the X server named by DISPLAY (or the name given). Each object owns its
// connection; the process-wide `shared` one serves short queries from the main thread.
#include <memory>
#include <mutex>
#include <string>

typedef struct _XDisplay Display;

namespace platform::desktop {

class X11Display {
public:
    // Opens a connection; nullptr when no X server answers.
    static std::unique_ptr<X11Display> open(const std::string& name = {});
    // A connection kept for the life of the process (reopened when DISPLAY changes).
    // Callers hold the returned lock while they use the connection.
    static Display* shared(std::unique_lock<std::mutex>& lock);
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    Display* get() const { return display_; }

private:
    explicit X11Display(Display* display) : display_(display) {}
    Display* display_;
};

// Runs Xlib requests and reports whether the server answered any of them with an error.
// Xlib's error handler is process-wide, so traps are serialised.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;
    // Waits for the server and returns the first error code seen (0: none).
    int sync();

private:
    Display* display_;
    std::unique_lock<std::mutex> lock_;
    void* previous_;
};

}  // namespace platform::desktop
