#pragma once
// SIGINT, SIGTERM and SIGHUP end the event loop normally, so termination clean-up runs. The
// signals are taken by a thread of their own (a self-pipe written by the handler), not by
// the event loop: when the main thread is stuck, a second signal still ends the process at
// once, after `beforeImmediateExit` (put a lowered output volume back).
#include <functional>

class QCoreApplication;

namespace zeduv::ProcessSignals {
void quitOnTermination(QCoreApplication& app, std::function<void()> beforeImmediateExit = nullptr);
}  // namespace zeduv::ProcessSignals
