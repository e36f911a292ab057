#pragma once
// The caret context of the focused field of the frontmost application, read over AT-SPI,
// turned into an insertion plan. At most 32 characters before the caret and 8 after it are
// read; password fields are never read; every failure gives InsertionPlan::unknown.
// Diagnostics go to the console when ZEDUV_CARET_DEBUG is set (any value).
//
// plan() makes its requests on the accessibility thread (see platform/desktop/Accessibility.h)
// and waits for the whole plan at most the messaging timeout (0.35 s): the main thread never
// waits longer on another application.
#include "kit/InsertionPlan.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace zeduv {

// What the reader asks of the desktop; the AT-SPI one by default, a fake in tests.
class FocusedFieldBackend {
public:
    struct Element {
        virtual ~Element() = default;
    };
    virtual ~FocusedFieldBackend() = default;
    // The process of the window that has the keyboard focus.
    virtual std::optional<pid_t> frontmostApp() = 0;
    // The application's accessible object, with every request bounded by `timeout`.
    virtual std::unique_ptr<Element> application(pid_t pid, std::chrono::milliseconds timeout) = 0;
    // Display name for the diagnostics; nullopt when there is none.
    virtual std::optional<std::string> applicationName(pid_t pid, const Element* application) = 0;
    virtual std::unique_ptr<Element> focusedElement(const Element& application) = 0;
    // Asks the application to expose its accessibility tree.
    virtual void enableManualAccessibility(pid_t pid) = 0;
    virtual std::optional<std::string> role(const Element& element) = 0;
    virtual bool isSecureTextField(const Element& element) = 0;
    virtual std::optional<long> caretLocation(const Element& element) = 0;
    virtual std::optional<long> numberOfCharacters(const Element& element) = 0;
    virtual std::optional<std::string> string(const Element& element, long location, long length) = 0;

    static std::unique_ptr<FocusedFieldBackend> desktop();
};

namespace FocusedFieldReader {
// The plan for the focused field of the frontmost application; blocks at most 0.35 s.
kit::InsertionPlan plan();
// Connects to the accessibility bus on the accessibility thread ahead of the first plan.
void warmUp();
// The same over a given backend, with the diagnostics on or off (tests).
kit::InsertionPlan plan(FocusedFieldBackend& backend, bool debug);
// Whether ZEDUV_CARET_DEBUG was set at first use.
bool debug();
// Replaces the desktop backend (nullptr: the AT-SPI one again).
void setBackend(std::unique_ptr<FocusedFieldBackend> backend);
// Processes already given their one chance to expose accessibility after a miss.
bool hasAskedForAccessibility(pid_t pid);
void resetAccessibilityRequests();  // tests

constexpr int maxCharactersBefore = 32;
constexpr int maxCharactersAfter = 8;
constexpr std::chrono::milliseconds messagingTimeout{350};
}  // namespace FocusedFieldReader

}  // namespace zeduv
