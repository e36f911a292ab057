#pragma once
// Hooks the history strip to the application: a right click on the tray icon toggles it.
// The strip is made on first use and kept while the hook lives.
namespace zeduv {

class App;

void wireHistoryWindow(App& app);

}  // namespace zeduv
