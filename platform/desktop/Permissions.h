#pragma once
// What the desktop lets us do. There is no per-application grant on X11: any client may
// post keys and read the accessibility tree, so the checks are whether the facilities are
// there at all.
namespace platform::desktop::Permissions {
// Synthetic key strokes can be posted: an X display with the XTest extension.
bool canPostKeys();
// The accessibility bus answers, so caret context can be read.
bool accessibilityBusReachable();
// Both: the desktop's counterpart of a process trusted for Accessibility.
bool accessibilityTrusted();
// The desktop's counterpart of microphone access: the sound system offers an input
// device (sandboxes and sound servers that refuse access show none). Needs a Qt application.
bool microphoneAvailable();
}  // namespace platform::desktop::Permissions
