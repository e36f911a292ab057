#pragma once
class QCoreApplication;

namespace zeduv::ProcessSignals {
// SIGINT, SIGTERM and SIGHUP end the event loop normally, so termination clean-up runs.
void quitOnTermination(QCoreApplication& app);
}  // namespace zeduv::ProcessSignals
