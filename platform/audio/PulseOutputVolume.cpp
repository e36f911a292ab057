/*
 * Reads and sets the default sink's volume over a libpulse mainloop that this object drives
 * itself, only inside wait, so every call blocks and no thread of its own is needed. Each read or
 * write connects if needed and asks for the default sink's index and per-channel volume; a write
 * then scales that volume and sets it by index. A server that fails or does not answer in time is
 * disconnected, so the next call starts from a fresh connection.
 */
#include "platform/audio/PulseOutputVolume.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cmath>

namespace platform::audio {

namespace {
constexpr auto serverTimeout = std::chrono::milliseconds(1000);
}

struct PulseOutputVolume::SinkVolume {
    std::uint32_t index = PA_INVALID_INDEX;
    pa_cvolume volume{};
};

std::unique_ptr<OutputVolume> makeSystemOutputVolume() { return std::make_unique<PulseOutputVolume>(); }

PulseOutputVolume::PulseOutputVolume() = default;

PulseOutputVolume::~PulseOutputVolume() { disconnect(); }

// Frees the context before the loop whose API it was made on; both pointers are reset, so a second
// call does nothing.
void PulseOutputVolume::disconnect() {
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    if (loop_) {
        pa_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

// Runs the loop one iteration at a time until done holds, giving prepare the time left in
// microseconds as its poll timeout so no step blocks past the deadline; any loop error counts as
// failure.
bool PulseOutputVolume::wait(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + serverTimeout;
    while (!done()) {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0) return false;
        if (pa_mainloop_poll(loop_) < 0) return false;
        if (pa_mainloop_dispatch(loop_) < 0) return false;
    }
    return true;
}

bool PulseOutputVolume::connect() {
    // Only a ready context is reused; any other state starts over on a new loop.
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return true;
    disconnect();
    loop_ = pa_mainloop_new();
    if (!loop_) return false;
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "Zeduv");
    if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        disconnect();
        return false;
    }
    // Ends on READY or on any state that can no longer become ready, so a refused connection
    // returns at once instead of waiting out the timeout.
    bool ready = wait([this] {
        pa_context_state_t s = pa_context_get_state(context_);
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    });
    if (!ready || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        disconnect();
        return false;
    }
    return true;
}

bool PulseOutputVolume::finish(pa_operation* op) {
    if (!op) return false;
    // The callbacks run inside dispatch, so once the operation leaves RUNNING its result has been
    // written.
    bool ok = wait([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    if (!ok) pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!ok) disconnect();  // a server that does not answer is dropped; the next call reconnects
    return ok;
}

std::optional<PulseOutputVolume::SinkVolume> PulseOutputVolume::defaultSink() {
    if (!connect()) return std::nullopt;
    std::optional<SinkVolume> found;
    // Called per sink and once more with eol set; only a real entry is stored, so found stays
    // empty when the server knows no default sink.
    auto onInfo = [](pa_context*, const pa_sink_info* info, int eol, void* user) {
        if (eol != 0 || !info) return;
        auto* out = static_cast<std::optional<SinkVolume>*>(user);
        *out = SinkVolume{info->index, info->volume};
    };
    if (!finish(pa_context_get_sink_info_by_name(context_, "@DEFAULT_SINK@", onInfo, &found))) return std::nullopt;
    return found;
}

std::optional<float> PulseOutputVolume::read() {
    auto sink = defaultSink();
    if (!sink || !pa_cvolume_valid(&sink->volume)) return std::nullopt;
    // The loudest channel stands for the whole: channels at half and full PA_VOLUME_NORM read as
    // 1.0.
    return static_cast<float>(static_cast<double>(pa_cvolume_max(&sink->volume)) / PA_VOLUME_NORM);
}

bool PulseOutputVolume::write(float volume) {
    auto sink = defaultSink();
    if (!sink || !pa_cvolume_valid(&sink->volume)) return false;
    // Volume 0.5 becomes half of PA_VOLUME_NORM; a NaN fails the >= test and becomes 0, and
    // anything above PA_VOLUME_MAX is capped.
    double scaled = std::round(static_cast<double>(volume) * PA_VOLUME_NORM);
    if (!(scaled >= 0)) scaled = 0;
    if (scaled > PA_VOLUME_MAX) scaled = PA_VOLUME_MAX;
    pa_cvolume target = sink->volume;
    // Scaling keeps the balance between the channels.
    pa_cvolume_scale(&target, static_cast<pa_volume_t>(scaled));
    bool success = false;
    auto onDone = [](pa_context*, int ok, void* user) { *static_cast<bool*>(user) = ok != 0; };
    // Setting by the index just read targets the same sink whose volume was scaled.
    if (!finish(pa_context_set_sink_volume_by_index(context_, sink->index, &target, onDone, &success))) return false;
    return success;
}

}  // namespace platform::audio
