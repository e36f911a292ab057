/*
 * Lists Qt input devices without monitors, and watches PulseAudio for sinks and sources being
 * added or removed. PulseWatch runs a libpulse threaded mainloop: begin connects, waits up to one
 * second for the context to be ready, then subscribes. Each event on libpulse's thread bumps a
 * generation counter and schedules a report on the main dispatch queue after settleDelay. Only a
 * report whose generation is still the latest calls onChange. Destroying the watch cancels the
 * token that pending reports check.
 */
#include "platform/audio/SystemDeviceCatalog.h"

#include "platform/core/Dispatch.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace platform::audio {

namespace {

// Delay between the server's event and the report: Qt refreshes its lists meanwhile, and a
// burst of events (a card with several profiles) gives one report.
constexpr auto settleDelay = std::chrono::milliseconds(300);

// Inputs whose ID ends in .monitor are left out of inputDevices.
bool isMonitor(const QAudioDevice& d) { return d.id().endsWith(".monitor"); }

AudioDeviceInfo infoOf(const QAudioDevice& d) { return {d.id().toStdString(), d.description().toStdString()}; }

class PulseWatch : public DeviceCatalog::Watch {
public:
    explicit PulseWatch(std::function<void()> onChange) : shared_(std::make_shared<Shared>()) {
        shared_->onChange = std::move(onChange);
    }
    // Cancelling first stops pending reports. The loop thread is stopped before the context is
    // disconnected so no callback runs during teardown, and the loop is freed last.
    ~PulseWatch() override {
        shared_->cancel.cancel();
        if (loop_) pa_threaded_mainloop_stop(loop_);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_) pa_threaded_mainloop_free(loop_);
    }

    // On failure it returns false, and the destructor frees whatever was built.
    // PA_CONTEXT_NOAUTOSPAWN keeps libpulse from starting a server.
    bool begin() {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return false;
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Zeduv devices");
        if (!context_) return false;
        pa_context_set_state_callback(context_, &PulseWatch::onState, this);
        pa_context_set_subscribe_callback(context_, &PulseWatch::onEvent, shared_.get());
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        pa_threaded_mainloop_lock(loop_);
        if (pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_unlock(loop_);
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        bool ready = false;
        // Polls every 5 ms, releasing the lock so the loop thread can advance the connection. It
        // stops at ready, at a failed or terminated state, or after one second.
        for (;;) {
            pa_context_state_t s = pa_context_get_state(context_);
            if (s == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(s) || std::chrono::steady_clock::now() >= deadline) break;
            pa_threaded_mainloop_unlock(loop_);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pa_threaded_mainloop_lock(loop_);
        }
        if (ready) {
            // The subscribe result is not awaited; the operation is released at once.
            pa_operation* op = pa_context_subscribe(
                context_, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK),
                nullptr, nullptr);
            if (op) pa_operation_unref(op);
        }
        pa_threaded_mainloop_unlock(loop_);
        return ready;
    }

private:
    struct Shared {
        std::function<void()> onChange;
        core::CancellationToken cancel;
        std::atomic<std::uint64_t> generation{0};
    };

    static void onState(pa_context*, void* user) {
        auto* self = static_cast<PulseWatch*>(user);
        if (self->loop_) pa_threaded_mainloop_signal(self->loop_, 0);
    }

    // Runs on libpulse's thread.
    static void onEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* user) {
        // Only new and remove events count; changes to existing devices are ignored.
        auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (kind != PA_SUBSCRIPTION_EVENT_NEW && kind != PA_SUBSCRIPTION_EVENT_REMOVE) return;
        auto* shared = static_cast<Shared*>(user);
        // For example, three events inside 300 ms get generations 1, 2 and 3, and only the third's
        // report still matches and calls onChange.
        std::uint64_t generation = ++shared->generation;
        // The watch (and Shared) may go before the report runs: the token stops it, and the
        // report checks the token on the main thread, where the watch is destroyed.
        auto token = shared->cancel;
        auto onChange = shared->onChange;
        auto* gen = &shared->generation;
        core::Dispatch::main().asyncAfter(
            settleDelay,
            [token, onChange, gen, generation] {
                if (token.isCancelled()) return;
                if (gen->load() != generation) return;  // a later event reports
                if (onChange) onChange();
            },
            token);
    }

    std::shared_ptr<Shared> shared_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

}  // namespace

std::unique_ptr<DeviceCatalog> makeSystemDeviceCatalog() { return std::make_unique<SystemDeviceCatalog>(); }

std::vector<AudioDeviceInfo> SystemDeviceCatalog::inputDevices() {
    std::vector<AudioDeviceInfo> out;
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
        if (!isMonitor(d)) out.push_back(infoOf(d));
    }
    return out;
}

std::optional<AudioDeviceInfo> SystemDeviceCatalog::defaultInputDevice() {
    // Unlike inputDevices, no monitor filter applies here.
    QAudioDevice d = QMediaDevices::defaultAudioInput();
    if (d.isNull()) return std::nullopt;
    return infoOf(d);
}

std::unique_ptr<DeviceCatalog::Watch> SystemDeviceCatalog::watchDevices(std::function<void()> onChange) {
    auto watch = std::make_unique<PulseWatch>(std::move(onChange));
    // Null when no PulseAudio server is ready within a second.
    if (!watch->begin()) return nullptr;
    return watch;
}

}  // namespace platform::audio
