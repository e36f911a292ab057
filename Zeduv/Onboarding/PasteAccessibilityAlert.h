#pragma once
// Tells the user, once until a paste succeeds again, that pasting needs the synthetic-key
// facility (on X11: the XTest extension of the display). Main thread only.
#include <functional>
#include <memory>
#include <string>

class QMessageBox;

namespace zeduv::PasteAccessibilityAlert {

// Set after the alert was shown; TemporaryPaste's restored hook clears it.
extern bool warned;
// Run when the user chooses "Open Settings"; the button is offered only while it is set
// (the delegate sets it where the desktop has an accessibility panel).
extern std::function<void()> onOpenSettings;
// Shows the alert unless it was already shown.
void showIfNeeded();
// Shows the alert itself (a modal message box); replaceable so tests need no dialog.
extern std::function<void()> present;
// The alert's message box, not yet shown: the application icon (a PNG of the bundle, or
// the standard warning icon), the texts, "Open Settings" when offered, then OK.
std::unique_ptr<QMessageBox> makeMessageBox();

}  // namespace zeduv::PasteAccessibilityAlert
