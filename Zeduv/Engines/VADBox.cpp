/*
 * Loads the voice-activity detector once on a detached thread and publishes it through a shared
 * State guarded by a mutex. The thread stores the service, or nullptr on failure, sets done and
 * wakes every waiter. value() sleeps on the condition variable until done; loaded() and
 * isLoading() only peek under the lock.
 */
#include "Zeduv/Engines/VADBox.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

namespace zeduv {

using platform::core::Error;

VADBox::Loader VADBox::bundledModelLoader() {
    return []() -> platform::core::Expected<std::shared_ptr<SileroVADService>, Error> {
        auto file = SileroVADService::bundledModelFile();
        // A missing bundled model file is reported as a load failure with code 0, so the box ends
        // with no service.
        if (!file) return platform::core::unexpected(Error{0, "the resource bundle has no silero_vad_v5.onnx"});
        return SileroVADService::create(*file);
    };
}

VADBox::VADBox() : VADBox(bundledModelLoader()) {}

VADBox::VADBox(Loader loader) : state_(std::make_shared<State>()) {
    // The loading thread owns the state it fills, so dropping the box early is harmless.
    platform::core::Dispatch::detached([state = state_, loader = std::move(loader)] {
        std::shared_ptr<SileroVADService> service;
        auto created = loader();
        if (created)
            service = std::move(created).value();
        else
            platform::core::Log::event(platform::core::Emoji::warning,
                                       "Failed to initialize Silero VAD, speech gate disabled: " +
                                           created.error().message);
        {
            std::lock_guard lock(state->mutex);
            state->service = std::move(service);
            // done and service are set in the same locked step, so a waiter never sees done while
            // the service is still unset.
            state->done = true;
        }
        // Notifying after the lock is released works because every waiter re-checks done under the
        // mutex.
        state->finished.notify_all();
    });
}

std::shared_ptr<SileroVADService> VADBox::value() const {
    std::unique_lock lock(state_->mutex);
    // The predicate guards against spurious wakeups and returns at once when loading has already
    // finished.
    state_->finished.wait(lock, [&] { return state_->done; });
    return state_->service;
}

std::shared_ptr<SileroVADService> VADBox::loaded() const {
    std::lock_guard lock(state_->mutex);
    return state_->service;
}

bool VADBox::isLoading() const {
    std::lock_guard lock(state_->mutex);
    return !state_->done;
}

}  // namespace zeduv
