#pragma once
// Where the permission answers come from. The desktop's backend asks the sound server and
// the display; tests install a fake that gives every state.
#include <functional>
#include <memory>

namespace zeduv {

class PermissionBackend {
public:
    virtual ~PermissionBackend() = default;

    // The microphone's authorisation in the platform's numbering: 0 never asked,
    // 1 restricted, 2 denied, 3 authorised.
    virtual int microphoneAuthorization() = 0;
    virtual bool accessibilityTrusted() = 0;
    // Asks for microphone access; `answer` may run on any thread, at once or later.
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> answer) = 0;
    // Asks the system to let us in for Accessibility (the system's own prompt, where it has one).
    virtual void promptForAccessibility() = 0;
    // Opens the settings pages; nothing when the desktop has none.
    virtual void openAccessibilityPage() = 0;
    virtual void openMicrophonePage() = 0;

    // The desktop's: "never asked" until the user has been through the microphone question
    // once, then the sound server's inputs; XTest and the accessibility bus, the desktop's own settings panels.
    static std::unique_ptr<PermissionBackend> desktop();
};

}  // namespace zeduv
