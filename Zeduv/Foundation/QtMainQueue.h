#pragma once
// Drives the platform main queue from the Qt event loop: work queued with
// Dispatch::main() from any thread runs on the GUI thread.
namespace zeduv::QtMainQueue {
// Call once on the GUI thread after the QApplication exists.
void install();
}  // namespace zeduv::QtMainQueue
