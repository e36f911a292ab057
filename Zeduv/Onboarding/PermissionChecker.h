#pragma once
// Reads the two permissions that gate every dictation (microphone access and Accessibility
// trust), asks for microphone access and opens the settings pages. No state and no cache:
// every read asks the backend again, so a change made in the desktop's settings shows at
// the next read. Main thread only; nothing fails with an error and nothing is logged.
#include "Zeduv/Onboarding/PermissionStatus.h"

#include <functional>

namespace zeduv {

class PermissionBackend;

namespace PermissionChecker {

// Set once the user has been through the microphone question (the permissions step's
// button, or onboarding finished or closed). Until then the microphone is "never asked",
// which is what sends a new user through onboarding: the desktop itself has no consent step.
inline constexpr const char* microphoneAskedKey = "microphoneAccessAsked";
bool microphoneAsked();
void recordMicrophoneAsked();

// The platform's microphone value (0…3) as a status: 0 never asked, 3 granted, else denied.
PermissionStatus microphoneStatusFor(int platformValue);

PermissionStatus microphoneStatus();
// `granted` or `denied`, never `notDetermined`; never prompts.
PermissionStatus accessibilityStatus();
// The one condition of the launch gate, a recording's start, the permissions step and the
// Permissions pane: both statuses `granted`.
bool bothGranted(PermissionStatus microphone, PermissionStatus accessibility);
bool bothGranted();

// Asks for microphone access; `completion` runs on the main queue, never before this
// returns, with the granted flag.
void requestMicrophoneAccess(std::function<void(bool granted)> completion);
// When not trusted, the system's prompt first; then the Accessibility page.
void openAccessibilitySettings();
void openMicrophoneSettings();

// The backend in use: the desktop's unless a test installed another (not owned; nullptr
// restores the desktop's).
PermissionBackend& backend();
void installBackend(PermissionBackend* backend);

}  // namespace PermissionChecker
}  // namespace zeduv
