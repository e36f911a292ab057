#include "platform/desktop/Permissions.h"

#include "platform/desktop/Accessibility.h"
#include "platform/desktop/SyntheticKeys.h"

namespace platform::desktop::Permissions {

bool canPostKeys() { return SyntheticKeys::available(); }

bool accessibilityBusReachable() { return Accessibility::busReachable(); }

bool accessibilityTrusted() { return canPostKeys() && accessibilityBusReachable(); }

}  // namespace platform::desktop::Permissions
