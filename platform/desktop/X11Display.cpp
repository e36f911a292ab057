#include "platform/desktop/X11Display.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace platform::desktop {

namespace {
std::mutex sharedMutex;
Display* sharedDisplay = nullptr;
std::string sharedName;

std::string currentDisplayName() {
    const char* env = std::getenv("DISPLAY");
    return env ? env : "";
}

std::mutex trapMutex;
int trappedError = 0;
int trapHandler(Display*, XErrorEvent* event) {
    if (trappedError == 0) trappedError = event->error_code;
    return 0;
}
}  // namespace

std::unique_ptr<X11Display> X11Display::open(const std::string& name) {
    Display* d = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (!d) return nullptr;
    return std::unique_ptr<X11Display>(new X11Display(d));
}

X11Display::~X11Display() {
    if (display_) XCloseDisplay(display_);
}

Display* X11Display::shared(std::unique_lock<std::mutex>& lock) {
    lock = std::unique_lock<std::mutex>(sharedMutex);
    const std::string name = currentDisplayName();
    if (sharedDisplay && name != sharedName) {
        // DISPLAY moved (tests start servers of their own). The old server may be gone, and
        // closing a dead connection ends the process through Xlib's I/O error handler, so
        // the old connection is left as it is.
        sharedDisplay = nullptr;
    }
    if (!sharedDisplay && !name.empty()) {
        sharedDisplay = XOpenDisplay(name.c_str());
        sharedName = name;
    }
    return sharedDisplay;
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), lock_(trapMutex) {
    XSync(display_, False);
    trappedError = 0;
    previous_ = reinterpret_cast<void*>(XSetErrorHandler(trapHandler));
}

int X11ErrorTrap::sync() {
    XSync(display_, False);
    return trappedError;
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
}

}  // namespace platform::desktop
