// The desktop's permission answers. Linux has no consent step for the microphone: until the
// user has once been through the microphone question it is "never asked"; after that it is
// granted when the sound server offers an input and refused otherwise. Accessibility is granted when the display takes synthetic keys (XTest) and the
// accessibility bus answers; the "prompt" switches the desktop's accessibility support on.
#include "Zeduv/Onboarding/PermissionBackend.h"

#include "Zeduv/Onboarding/PermissionChecker.h"
#include "platform/desktop/Permissions.h"

namespace zeduv {

namespace {
namespace permissions = platform::desktop::Permissions;

class DesktopPermissionBackend : public PermissionBackend {
public:
    int microphoneAuthorization() override {
        if (!PermissionChecker::microphoneAsked()) return 0;
        return permissions::microphoneAvailable() ? 3 : 2;
    }
    bool accessibilityTrusted() override { return permissions::accessibilityTrusted(); }
    void requestMicrophoneAccess(std::function<void(bool)> answer) override {
        // Nothing to prompt: the question is recorded and the answer is the current state.
        PermissionChecker::recordMicrophoneAsked();
        if (answer) answer(permissions::microphoneAvailable());
    }
    void promptForAccessibility() override { (void)permissions::enableAccessibility(); }
    void openAccessibilityPage() override { (void)permissions::openPanel(permissions::Panel::accessibility); }
    void openMicrophonePage() override { (void)permissions::openPanel(permissions::Panel::sound); }
};
}  // namespace

std::unique_ptr<PermissionBackend> PermissionBackend::desktop() { return std::make_unique<DesktopPermissionBackend>(); }

}  // namespace zeduv
