#pragma once
// Hooks the history strip to the application: Super+Shift+H and a right click on the tray
// icon toggle it. The strip is made on first use and kept while the hooks live.
namespace zeduv {

class App;

void wireHistoryWindow(App& app);

}  // namespace zeduv
