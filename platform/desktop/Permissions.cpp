#include "platform/desktop/Permissions.h"

#include "platform/desktop/Accessibility.h"
#include "platform/desktop/SyntheticKeys.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace platform::desktop::Permissions {

bool canPostKeys() { return SyntheticKeys::available(); }

bool accessibilityBusReachable() { return Accessibility::busReachable(); }

bool accessibilityTrusted() { return canPostKeys() && accessibilityBusReachable(); }

bool microphoneAvailable() { return !QMediaDevices::defaultAudioInput().isNull(); }

}  // namespace platform::desktop::Permissions
