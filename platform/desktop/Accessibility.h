#pragma once
// Reading other applications' focused text fields over AT-SPI (libatspi). Every call is a
// synchronous request to the other application, bounded by the timeout set here. Offsets
// and lengths are in characters (Unicode scalar values), as AT-SPI counts them.
//
// libatspi lives on one thread of its own with its own GMainContext, never on the main
// thread's (Qt's) context: calls made on that thread run at once, calls from any other
// thread are carried there and waited for. `run` hands a whole job to that thread.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform::desktop {

// A reference to one accessible object of another application.
class AccessibleElement {
public:
    explicit AccessibleElement(void* atspiObject);  // takes over one reference
    void* handle() const { return object_.get(); }

private:
    std::shared_ptr<void> object_;
};

namespace Accessibility {
// Queues a job for the accessibility thread and returns at once.
void run(std::function<void()> job);
bool isAccessibilityThread();
// Whether the accessibility bus answers (the session bus and its org.a11y.Bus service, or
// the address published on the X root window). Checked once per call; cheap when absent.
bool busReachable();
// Connects to the bus once; false when it cannot be reached.
bool connect();
// The longest wait for one request.
void setTimeout(std::chrono::milliseconds timeout);
// The application object of a process, found among the desktop's applications.
std::optional<AccessibleElement> application(pid_t pid);
std::optional<std::string> name(const AccessibleElement& element);
// The focused descendant of an application: one Collection request where the toolkit has
// it, else a walk of the showing tree bounded to 500 objects and the deadline.
std::optional<AccessibleElement> focusedElement(
    const AccessibleElement& application, std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
std::optional<std::string> roleName(const AccessibleElement& element);
// A password field: its text is never to be read.
bool isPasswordField(const AccessibleElement& element);
std::optional<int> caretOffset(const AccessibleElement& element);
std::optional<int> characterCount(const AccessibleElement& element);
// The text of [start, start + length).
std::optional<std::string> text(const AccessibleElement& element, int start, int length);
}  // namespace Accessibility

}  // namespace platform::desktop
