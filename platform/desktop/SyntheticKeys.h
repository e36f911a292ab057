#pragma once
// Key strokes made with XTest. While we post a chord, the modifier releases and presses
// we make must not look like the user's own to the key monitor; `isPosting` tells it.
#include <string>
#include <vector>

namespace platform::desktop {

namespace SyntheticKeys {
// Presses the chord's keys in order and releases them in reverse order (key symbol names
// as XStringToKeysym reads them: "Control_L", "Shift_L", "v"). Modifier keys that are
// physically held are released first and pressed again afterwards, so the receiver sees
// exactly the chord. False when there is no display, no XTest or a key has no key code.
bool postChord(const std::vector<std::string>& keys);
// Whether a modifier key event seen by a key monitor is the echo of one we posted (the
// releases and presses of held modifiers and the chord's own modifiers); each echo is
// recognised once, in order, and forgotten after a second.
bool consumeEcho(unsigned keycode, bool pressed);
// Whether XTest is available on DISPLAY.
bool available();
}  // namespace SyntheticKeys

}  // namespace platform::desktop
