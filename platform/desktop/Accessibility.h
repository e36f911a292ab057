#pragma once
// Reading other applications' focused text fields over AT-SPI (libatspi). Every call is a
// synchronous request to the other application, bounded by the timeout set here. Offsets
// and lengths are in characters (Unicode scalar values), as AT-SPI counts them. Main
// thread only.
#include <chrono>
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
// The focused descendant of an application (a bounded walk of its tree).
std::optional<AccessibleElement> focusedElement(const AccessibleElement& application);
std::optional<std::string> roleName(const AccessibleElement& element);
// A password field: its text is never to be read.
bool isPasswordField(const AccessibleElement& element);
std::optional<int> caretOffset(const AccessibleElement& element);
std::optional<int> characterCount(const AccessibleElement& element);
// The text of [start, start + length).
std::optional<std::string> text(const AccessibleElement& element, int start, int length);
// Asks toolkits to switch their accessibility on (org.a11y.Status IsEnabled), the way a
// screen reader does; applications that listen expose their tree from then on.
bool requestAccessibility();
}  // namespace Accessibility

}  // namespace platform::desktop
