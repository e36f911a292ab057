#pragma once
// Notifications that ask for a window of a room above the one that posts them. They carry no
// payload and go through the shared NotificationCenter; the room that owns the window
// observes them.
namespace zeduv {

// Opens the AI styles window, or brings it forward (StylesWindowOpener observes it). Posted
// by the status menu's Manage Styles, the Transcription pane's style card, the style row's
// menu and the prompt-too-long alert.
inline constexpr const char* openStylesWindowNotification = "Zeduv.openStylesWindow";

}  // namespace zeduv
