#pragma once
// The thread on which every Qt audio object of the process lives (capture sources, sinks):
// it runs its own Qt event loop, so capture and playback go on whatever the main thread does,
// and tests need not pump Qt events.
#include <functional>

class QObject;
class QThread;

namespace platform::audio::AudioThread {

// Qt runs no event loop before the application object exists: without one, no Qt audio.
bool isAvailable();
// The thread, started on first use; it runs until the process ends.
QThread* thread();
// A context object living on the thread (for timers and connections).
QObject* context();
// Runs the function on the audio thread and waits for it (at once when called from there).
void runBlocking(const std::function<void()>& fn);
// Queues the function on the audio thread.
void post(std::function<void()> fn);
bool isCurrent();

}  // namespace platform::audio::AudioThread
