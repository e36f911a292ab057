#pragma once
// Hands the application's services to the quick-access wiring (kept by the overlay; its
// windows are built with the orb) and routes the language and style hot keys, recording
// starts and interface-language changes to it. Called during service set-up, before the
// hot keys are installed.
namespace zeduv {

class App;

void wireQuickAccess(App& app);

}  // namespace zeduv
