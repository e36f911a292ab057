/*
 * Answers permission questions by handing every read and request to one PermissionBackend: one a
 * caller installed, or a desktop backend built lazily. Status reads turn the backend's raw values
 * into PermissionStatus, and bothGranted combines the two. The only stored state is the "asked"
 * flag in the standard defaults, which requestMicrophoneAccess sets before it asks. Backend
 * completions are passed on through the main queue.
 */
#include "Zeduv/Onboarding/PermissionChecker.h"

#include "Zeduv/Onboarding/PermissionBackend.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"

#include <memory>

namespace zeduv::PermissionChecker {

namespace {
// Not owned. While set, it takes precedence over the desktop backend, until
// installBackend(nullptr) clears it.
PermissionBackend* installedBackend = nullptr;
}  // namespace

PermissionBackend& backend() {
    if (installedBackend) return *installedBackend;
    // Built on the first call that finds no installed backend, then kept for the life of the
    // process. Installing a backend later hides it but does not destroy it.
    static const std::unique_ptr<PermissionBackend> desktop = PermissionBackend::desktop();
    return *desktop;
}

void installBackend(PermissionBackend* b) { installedBackend = b; }

bool microphoneAsked() { return platform::core::Defaults::standard().boolValue(microphoneAskedKey); }

void recordMicrophoneAsked() {
    auto& defaults = platform::core::Defaults::standard();
    // Writes only on the change from false to true, so repeated calls leave the stored value
    // alone.
    if (!defaults.boolValue(microphoneAskedKey)) defaults.setBool(microphoneAskedKey, true);
}

PermissionStatus microphoneStatusFor(int platformValue) {
    // Example: 3 maps to granted and 0 to notDetermined; 1, 2 or an unknown value such as 7 all
    // map to denied.
    switch (platformValue) {
        case 0: return PermissionStatus::notDetermined;
        case 3: return PermissionStatus::granted;
        default: return PermissionStatus::denied;  // 1 restricted, 2 denied, anything unknown
    }
}

PermissionStatus microphoneStatus() { return microphoneStatusFor(backend().microphoneAuthorization()); }

PermissionStatus accessibilityStatus() {
    return backend().accessibilityTrusted() ? PermissionStatus::granted : PermissionStatus::denied;
}

bool bothGranted(PermissionStatus microphone, PermissionStatus accessibility) {
    return microphone == PermissionStatus::granted && accessibility == PermissionStatus::granted;
}

bool bothGranted() { return bothGranted(microphoneStatus(), accessibilityStatus()); }

void requestMicrophoneAccess(std::function<void(bool granted)> completion) {
    // Recorded before the request is sent, so the flag is set even if the backend never calls
    // back.
    recordMicrophoneAsked();
    backend().requestMicrophoneAccess([completion = std::move(completion)](bool granted) {
        // Always through the main queue, so the caller has returned before it runs.
        platform::core::Dispatch::main().async([completion, granted] {
            if (completion) completion(granted);
        });
    });
}

void openAccessibilitySettings() {
    // Looked up once, so the trust check, the prompt and the page all go to the same backend.
    auto& b = backend();
    if (!b.accessibilityTrusted()) b.promptForAccessibility();
    b.openAccessibilityPage();
}

void openMicrophoneSettings() { backend().openMicrophonePage(); }

}  // namespace zeduv::PermissionChecker
