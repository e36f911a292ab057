#pragma once
// Tells the user, once until a paste succeeds again, that pasting needs the synthetic-key
// facility (on X11: the XTest extension of the display). Main thread only.
#include <functional>
#include <string>

namespace zeduv::PasteAccessibilityAlert {

// Set after the alert was shown; TemporaryPaste's restored hook clears it.
extern bool warned;
// Run when the user chooses "open settings" (the permissions owner installs it).
extern std::function<void()> onOpenSettings;
// Shows the alert unless it was already shown.
void showIfNeeded();
// Shows the alert itself (a modal message box); replaceable so tests need no dialog.
extern std::function<void()> present;

}  // namespace zeduv::PasteAccessibilityAlert
