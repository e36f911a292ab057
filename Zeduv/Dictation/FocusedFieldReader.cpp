#include "Zeduv/Dictation/FocusedFieldReader.h"

#include "platform/core/Logging.h"
#include "platform/core/Text.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/ActiveWindow.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <fstream>
#include <set>
#include <unistd.h>

namespace zeduv {

namespace {
namespace desktop = platform::desktop;
namespace core = platform::core;

class AtspiBackend : public FocusedFieldBackend {
public:
    // Where a walk for the focused element gives up (set for each plan).
    std::optional<std::chrono::steady_clock::time_point> walkDeadline;

private:
    struct AtspiElement : Element {
        explicit AtspiElement(desktop::AccessibleElement e) : value(std::move(e)) {}
        desktop::AccessibleElement value;
    };
    static const desktop::AccessibleElement& el(const Element& e) { return static_cast<const AtspiElement&>(e).value; }

public:
    std::optional<pid_t> frontmostApp() override {
        auto window = desktop::ActiveWindow::current();
        if (!window) return std::nullopt;
        return window->pid;
    }
    std::unique_ptr<Element> application(pid_t pid, std::chrono::milliseconds timeout) override {
        desktop::Accessibility::setTimeout(timeout);
        auto app = desktop::Accessibility::application(pid);
        if (!app) return nullptr;
        return std::make_unique<AtspiElement>(std::move(*app));
    }
    std::optional<std::string> applicationName(pid_t pid, const Element* application) override {
        if (application)
            if (auto name = desktop::Accessibility::name(el(*application))) return name;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (comm && std::getline(comm, name) && !name.empty()) return name;
        return std::nullopt;
    }
    std::unique_ptr<Element> focusedElement(const Element& application) override {
        auto e = desktop::Accessibility::focusedElement(el(application), walkDeadline);
        if (!e) return nullptr;
        return std::make_unique<AtspiElement>(std::move(*e));
    }
    // Switching accessibility on is desktop-wide on Linux (org.a11y.Status IsEnabled, kept
    // in the user's settings): only the user may do it, never a dictation. An application
    // that exposes nothing gets the unknown plan.
    void enableManualAccessibility(pid_t) override {}
    std::optional<std::string> role(const Element& e) override { return desktop::Accessibility::roleName(el(e)); }
    bool isSecureTextField(const Element& e) override { return desktop::Accessibility::isPasswordField(el(e)); }
    std::optional<long> caretLocation(const Element& e) override {
        auto v = desktop::Accessibility::caretOffset(el(e));
        if (!v) return std::nullopt;
        return *v;
    }
    std::optional<long> numberOfCharacters(const Element& e) override {
        auto v = desktop::Accessibility::characterCount(el(e));
        if (!v) return std::nullopt;
        return *v;
    }
    std::optional<std::string> string(const Element& e, long location, long length) override {
        return desktop::Accessibility::text(el(e), static_cast<int>(location), static_cast<int>(length));
    }
};

std::mutex slotMutex;
std::shared_ptr<FocusedFieldBackend>& backendSlot() {
    static std::shared_ptr<FocusedFieldBackend> backend;
    return backend;
}

// Touched by the accessibility thread (plans) and the main thread (tests).
std::mutex manualMutex;
std::set<pid_t>& manualAccessibilitySet() {
    static std::set<pid_t> set;
    return set;
}
bool markAskedForAccessibility(pid_t pid) {
    std::lock_guard lock(manualMutex);
    return manualAccessibilitySet().insert(pid).second;
}

// What a plan made on the accessibility thread hands back to the caller that waits.
struct PlanHandoff {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<kit::InsertionPlan> plan;
};

const char* boolText(bool b) { return b ? "true" : "false"; }

void diag(bool debug, const std::string& text) {
    if (debug) core::Log::line("🔍 caret: " + text);
}
}  // namespace

std::unique_ptr<FocusedFieldBackend> FocusedFieldBackend::desktop() { return std::make_unique<AtspiBackend>(); }

namespace FocusedFieldReader {

bool debug() {
    static const bool on = std::getenv("ZEDUV_CARET_DEBUG") != nullptr;
    return on;
}

void setBackend(std::unique_ptr<FocusedFieldBackend> backend) {
    std::lock_guard lock(slotMutex);
    backendSlot() = std::move(backend);
}

bool hasAskedForAccessibility(pid_t pid) {
    std::lock_guard lock(manualMutex);
    return manualAccessibilitySet().count(pid) > 0;
}

void resetAccessibilityRequests() {
    std::lock_guard lock(manualMutex);
    manualAccessibilitySet().clear();
}

void warmUp() {
    desktop::Accessibility::run([] { (void)desktop::Accessibility::connect(); });
}

kit::InsertionPlan plan() {
    std::shared_ptr<FocusedFieldBackend> backend;
    {
        std::lock_guard lock(slotMutex);
        if (!backendSlot()) backendSlot() = FocusedFieldBackend::desktop();
        backend = backendSlot();
    }
    // The requests run on the accessibility thread; the caller waits for the whole plan no
    // longer than one request may take. A late plan is dropped: the field is then unknown.
    const auto deadline = std::chrono::steady_clock::now() + messagingTimeout;
    auto handoff = std::make_shared<PlanHandoff>();
    const bool diagnostics = debug();
    desktop::Accessibility::run([backend, handoff, deadline, diagnostics] {
        if (auto* atspi = dynamic_cast<AtspiBackend*>(backend.get())) atspi->walkDeadline = deadline;
        auto result = plan(*backend, diagnostics);
        std::lock_guard lock(handoff->mutex);
        handoff->plan = result;
        handoff->done.notify_all();
    });
    std::unique_lock lock(handoff->mutex);
    if (handoff->done.wait_until(lock, deadline, [&] { return handoff->plan.has_value(); })) return *handoff->plan;
    diag(diagnostics, "no answer within " + std::to_string(messagingTimeout.count()) + " ms");
    return kit::InsertionPlan::unknown;
}

kit::InsertionPlan plan(FocusedFieldBackend& backend, bool debug) {
    using kit::InsertionPlan;
    const auto pid = backend.frontmostApp();
    if (!pid) {
        diag(debug, "no frontmost window");
        return InsertionPlan::unknown;
    }
    if (*pid == ::getpid()) {
        diag(debug, "frontmost is us");
        return InsertionPlan::unknown;
    }
    auto app = backend.application(*pid, messagingTimeout);
    const std::string name = backend.applicationName(*pid, app.get()).value_or("?");

    // The focused element; an application that shows none gets one request to switch its
    // accessibility on, once per process identifier.
    std::unique_ptr<FocusedFieldBackend::Element> element;
    if (app) element = backend.focusedElement(*app);
    if (!element && markAskedForAccessibility(*pid)) {
        backend.enableManualAccessibility(*pid);
        if (!app) app = backend.application(*pid, messagingTimeout);
        if (app) element = backend.focusedElement(*app);
    }
    if (!element) {
        diag(debug, name + " has no focused element");
        return InsertionPlan::unknown;
    }

    const std::string role = backend.role(*element).value_or("?");
    if (backend.isSecureTextField(*element)) {
        diag(debug, name + " secure field, skipped");
        return InsertionPlan::unknown;
    }
    const auto caret = backend.caretLocation(*element);
    if (!caret || *caret < 0) {
        diag(debug, name + "/" + role + " no caret");
        return InsertionPlan::unknown;
    }

    std::string before;
    if (*caret >= 1) {
        const long len = std::min<long>(*caret, maxCharactersBefore);
        auto text = backend.string(*element, *caret - len, len);
        if (!text) {
            diag(debug, name + "/" + role + " caret:" + std::to_string(*caret) + " back read failed");
            return InsertionPlan::unknown;
        }
        before = std::move(*text);
    }

    const auto total = backend.numberOfCharacters(*element);
    std::optional<std::string> after;
    if (total) {
        const long n = *total - *caret;
        if (n < 1) after = std::string();
        else after = backend.string(*element, *caret, std::min<long>(n, maxCharactersAfter));
    }

    const InsertionPlan result = InsertionPlan::forCaret(before, after ? std::optional<std::string_view>(*after) : std::nullopt);
    diag(debug, name + "/" + role + " caret:" + std::to_string(*caret) + " total:" +
                    (total ? std::to_string(*total) : std::string("nil")) +
                    " back:" + std::to_string(core::Text::graphemeCount(before)) +
                    " after:" + (after ? std::to_string(core::Text::graphemeCount(*after)) : std::string("nil")) +
                    " -> cap:" + boolText(result.capitalize) + " lead:" + boolText(result.leadingSpace) +
                    " suffix:" + boolText(result.trailingSuffixAllowed) + " trail:" + boolText(result.trailingSpace));
    return result;
}

}  // namespace FocusedFieldReader
}  // namespace zeduv
