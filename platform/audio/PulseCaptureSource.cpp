#include "platform/audio/PulseCaptureSource.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::audio {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr auto connectTimeout = std::chrono::seconds(2);
// The longest a stop waits for frames heard before it that the server has not handed over.
constexpr auto longestDrain = std::chrono::milliseconds(2500);
// How much of an input fed from an output's monitor is kept between recordings: an output
// renders ahead of the clock by its latency (a player's buffer, up to about two seconds).
constexpr double keptSeconds = 2.5;
// How many filters (remaps, virtual sources) are followed back to their master input.
constexpr int longestMasterChain = 8;

// An input of the server: its name, format, whether it only mirrors an output, and whether its
// audio comes from an output's monitor through filters.
struct Input {
    std::string name;
    double rate = 0;
    int channels = 0;
    pa_channel_map map{};  // the positions of its channels, as the server gave them
    bool isMonitor = true;
    bool fedByMonitor = false;
};

// What the server says of one of its sources.
struct SourceFacts {
    Input input;
    std::optional<std::string> master;  // the source a filter takes its audio from
};

}  // namespace

struct PulseCaptureSource::Impl {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    bool connected = false;
    std::optional<Input> input;

    // What the read callback shares with start and stop.
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<std::mutex> handlerMutex = std::make_shared<std::mutex>();
    BufferHandler handler;
    pa_stream* stream = nullptr;
    pa_stream_state_t streamState = PA_STREAM_UNCONNECTED;
    Clock::time_point startedAt;
    std::optional<Clock::time_point> stopAt;
    // The time the stream's frame 0 was heard, from the stream's latency at the first read
    // that had timing.
    std::optional<Clock::time_point> frameZeroHeard;
    std::uint64_t framesRead = 0;
    std::vector<float> unplaced;  // frames read before the timing was known
    std::vector<float> chunk;     // frames kept, not yet handed over
    bool heardStop = false;       // a frame heard at or after the stop arrived
    bool recording = false;       // between start and stop
    // The frames most recently read from a stream kept between recordings (an input fed from
    // an output's monitor), the last of them stream frame framesRead - 1.
    std::deque<float> kept;
    double latestLatency = 0;

    Impl() {
        loop = pa_threaded_mainloop_new();
        if (!loop) return;
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Zeduv recording");
        if (!context) return;
        pa_context_set_state_callback(context, &Impl::onContextState, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
        if (pa_threaded_mainloop_start(loop) < 0) return;
        std::unique_lock lock(mutex);
        connected = changed.wait_for(lock, connectTimeout, [&] { return contextSettled(); }) && contextReady();
        lock.unlock();
        if (connected) input = findInput(std::nullopt);
    }

    ~Impl() {
        closeStream();
        if (loop) pa_threaded_mainloop_stop(loop);
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop) pa_threaded_mainloop_free(loop);
    }

    bool contextReady() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }
    bool contextSettled() const {
        const auto state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    }

    static void onContextState(pa_context*, void* self) {
        auto* impl = static_cast<Impl*>(self);
        std::lock_guard lock(impl->mutex);
        impl->changed.notify_all();
    }

    // Waits for a query of the server, at most connectTimeout; false when it did not finish.
    template <typename Query>
    bool await(pa_operation* op, Query& query) {
        if (!op) return false;
        std::unique_lock lock(query.mutex);
        const bool finished = query.done.wait_for(lock, connectTimeout, [&] { return query.finished; });
        query.finished = false;
        lock.unlock();
        pa_threaded_mainloop_lock(loop);
        if (!finished) pa_operation_cancel(op);
        pa_operation_unref(op);
        pa_threaded_mainloop_unlock(loop);
        return finished;
    }

    std::optional<std::string> defaultSourceName() {
        struct Query {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            std::optional<std::string> name;
        };
        auto query = std::make_shared<Query>();
        pa_threaded_mainloop_lock(loop);
        pa_operation* op = pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* q) {
                auto* query = static_cast<Query*>(q);
                std::lock_guard lock(query->mutex);
                if (info && info->default_source_name) query->name = info->default_source_name;
                query->finished = true;
                query->done.notify_all();
            },
            query.get());
        pa_threaded_mainloop_unlock(loop);
        if (!await(op, *query)) return std::nullopt;
        return query->name;
    }

    std::optional<SourceFacts> sourceFacts(const std::string& name) {
        struct Query {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            std::optional<SourceFacts> found;
        };
        auto query = std::make_shared<Query>();
        pa_threaded_mainloop_lock(loop);
        pa_operation* op = pa_context_get_source_info_by_name(
            context, name.c_str(),
            [](pa_context*, const pa_source_info* info, int eol, void* q) {
                auto* query = static_cast<Query*>(q);
                std::lock_guard lock(query->mutex);
                if (info && eol == 0) {
                    SourceFacts facts;
                    facts.input = Input{info->name, static_cast<double>(info->sample_spec.rate),
                                        info->sample_spec.channels, info->channel_map,
                                        info->monitor_of_sink != PA_INVALID_INDEX};
                    if (const char* master = pa_proplist_gets(info->proplist, "device.master_device"))
                        facts.master = master;
                    query->found = std::move(facts);
                }
                if (eol != 0) {
                    query->finished = true;
                    query->done.notify_all();
                }
            },
            query.get());
        pa_threaded_mainloop_unlock(loop);
        if (!await(op, *query)) return std::nullopt;
        return query->found;
    }

    // The named input, or the server's default one. A filter (a remap or virtual source) is
    // followed back through its masters to tell whether an output's monitor feeds it.
    std::optional<Input> findInput(const std::optional<std::string>& name) {
        const std::optional<std::string> wanted = name ? name : defaultSourceName();
        if (!wanted) return std::nullopt;
        std::optional<SourceFacts> facts = sourceFacts(*wanted);
        if (!facts) return std::nullopt;
        Input found = facts->input;
        std::optional<std::string> master = facts->master;
        for (int depth = 0; master && !found.isMonitor && !found.fedByMonitor && depth < longestMasterChain; ++depth) {
            std::optional<SourceFacts> upstream = sourceFacts(*master);
            if (!upstream) break;
            found.fedByMonitor = upstream->input.isMonitor;
            master = upstream->master;
        }
        return found;
    }

    bool usable() const { return connected && input && !input->isMonitor && input->rate > 0 && input->channels > 0; }

    // Hands the kept frames over in buffers of bufferFrames; with `all`, a shorter last one too.
    void handOver(bool all) {
        const auto channels = static_cast<std::size_t>(input->channels);
        const std::size_t whole = bufferFrames * channels;
        std::size_t at = 0;
        std::lock_guard lock(*handlerMutex);
        for (; chunk.size() - at >= whole; at += whole)
            if (handler) handler(chunk.data() + at, bufferFrames);
        if (all && chunk.size() > at) {
            if (handler) handler(chunk.data() + at, (chunk.size() - at) / channels);
            at = chunk.size();
        }
        chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(at));
    }

    // Keeps the frames of `frames` (starting at stream frame `first`) heard from the start to
    // the stop. Called with `mutex` held, the timing known.
    void place(const float* frames, std::size_t count, std::uint64_t first) {
        const auto channels = static_cast<std::size_t>(input->channels);
        for (std::size_t i = 0; i < count; ++i) {
            const auto heard = *frameZeroHeard + std::chrono::duration_cast<Clock::duration>(
                                                     Seconds(static_cast<double>(first + i) / input->rate));
            if (heard < startedAt) continue;
            if (stopAt && heard >= *stopAt) {
                heardStop = true;
                break;
            }
            chunk.insert(chunk.end(), frames + i * channels, frames + (i + 1) * channels);
        }
    }

    static void onStreamState(pa_stream* stream, void* self) {
        auto* impl = static_cast<Impl*>(self);
        std::lock_guard lock(impl->mutex);
        impl->streamState = pa_stream_get_state(stream);
        impl->changed.notify_all();
    }

    static void onRead(pa_stream* stream, std::size_t, void* self) { static_cast<Impl*>(self)->read(stream); }

    void read(pa_stream* s) {
        const auto channels = static_cast<std::size_t>(input->channels);
        const std::size_t frameBytes = channels * sizeof(float);
        std::vector<float> silence;
        for (;;) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
            // The latency is the age of the first frame not yet read: the frames of this
            // read were heard from then on.
            pa_usec_t latency = 0;
            int negative = 0;
            const bool timed = pa_stream_get_latency(s, &latency, &negative) == 0;
            const auto now = Clock::now();
            const std::size_t frames = bytes / frameBytes;
            const float* samples = static_cast<const float*>(data);
            if (!data) {  // a hole in the stream: silence
                silence.assign(frames * channels, 0.0f);
                samples = silence.data();
            }
            {
                std::lock_guard lock(mutex);
                if (input->fedByMonitor) keep(samples, frames);
                if (!recording) {
                    framesRead += frames;
                    pa_stream_drop(s);
                    continue;
                }
                if (timed) {
                    const double age = (negative ? -1.0 : 1.0) * static_cast<double>(latency) / 1e6;
                    latestLatency = std::max(0.0, age);
                    if (!frameZeroHeard) {
                        frameZeroHeard = now - std::chrono::duration_cast<Clock::duration>(
                                                   Seconds(age + static_cast<double>(framesRead) / input->rate));
                    }
                }
                if (!frameZeroHeard) {
                    unplaced.insert(unplaced.end(), samples, samples + frames * channels);
                } else {
                    if (!unplaced.empty()) {
                        const std::size_t earlier = unplaced.size() / channels;
                        place(unplaced.data(), earlier, framesRead - earlier);
                        unplaced.clear();
                    }
                    place(samples, frames, framesRead);
                }
                framesRead += frames;
                handOver(false);
                if (heardStop) changed.notify_all();
            }
            pa_stream_drop(s);
        }
    }

    // Keeps the last keptSeconds of what the stream read. Called with `mutex` held.
    void keep(const float* frames, std::size_t count) {
        const auto channels = static_cast<std::size_t>(input->channels);
        kept.insert(kept.end(), frames, frames + count * channels);
        const auto limit = static_cast<std::size_t>(keptSeconds * input->rate) * channels;
        if (kept.size() > limit) kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(kept.size() - limit));
    }

    bool streamRunning() {
        std::lock_guard lock(mutex);
        return stream && streamState == PA_STREAM_READY;
    }

    // The stream takes the input's own channel positions, so the server hands its channels over
    // as they are (no remix). An input that gave none that fit has auxiliary positions past the
    // standard layouts: the server has no default map for more than 6 channels.
    pa_channel_map channelMap() const {
        if (pa_channel_map_valid(&input->map) && input->map.channels == input->channels) return input->map;
        pa_channel_map map;
        pa_channel_map_init_extend(&map, static_cast<unsigned>(input->channels), PA_CHANNEL_MAP_DEFAULT);
        return map;
    }

    // Connects a record stream to the input and waits until the server runs it.
    core::Expected<void, AudioError> openStream() {
        {
            std::lock_guard lock(mutex);
            streamState = PA_STREAM_UNCONNECTED;
            framesRead = 0;
            kept.clear();
        }
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(input->rate),
                                  static_cast<std::uint8_t>(input->channels)};
        pa_buffer_attr attributes;
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(-1);
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        // About 20 ms per read: the server hands frames over soon after they are heard.
        attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20000, &spec));
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                          PA_STREAM_AUTO_TIMING_UPDATE);
        const pa_channel_map map = channelMap();
        pa_threaded_mainloop_lock(loop);
        stream = pa_stream_new(context, "Recording", &spec, &map);
        bool connecting = false;
        if (stream) {
            pa_stream_set_state_callback(stream, &Impl::onStreamState, this);
            pa_stream_set_read_callback(stream, &Impl::onRead, this);
            connecting = pa_stream_connect_record(stream, input->name.c_str(), &attributes, flags) == 0;
        }
        pa_threaded_mainloop_unlock(loop);
        bool ready = false;
        if (connecting) {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, connectTimeout, [&] {
                return streamState == PA_STREAM_READY || streamState == PA_STREAM_FAILED ||
                       streamState == PA_STREAM_TERMINATED;
            });
            ready = streamState == PA_STREAM_READY;
        }
        if (ready) return {};
        const std::string reason = pa_strerror(pa_context_errno(context));
        closeStream();
        return core::unexpected(AudioError{AudioError::Kind::deviceOpenFailed,
                                           "the input \"" + input->name + "\" could not be opened (" + reason + ")"});
    }

    void closeStream() {
        if (!loop) return;
        pa_threaded_mainloop_lock(loop);
        if (stream) {
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        pa_threaded_mainloop_unlock(loop);
        std::lock_guard lock(mutex);
        streamState = PA_STREAM_UNCONNECTED;
        kept.clear();
    }
};

PulseCaptureSource::PulseCaptureSource() : impl_(std::make_unique<Impl>()) {}

PulseCaptureSource::~PulseCaptureSource() { stop(); }

bool PulseCaptureSource::isConnected() const { return impl_->connected; }

core::Expected<void, AudioError> PulseCaptureSource::selectDevice(const std::string& deviceID) {
    std::optional<Input> found = impl_->connected ? impl_->findInput(deviceID) : std::nullopt;
    if (!found) return core::unexpected(AudioError{AudioError::Kind::noDevice, "no input device \"" + deviceID + "\""});
    stop();
    impl_->closeStream();
    impl_->input = std::move(found);
    selected_ = deviceID;
    return {};
}

void PulseCaptureSource::reconnectIfLost() {
    if (impl_->recording || impl_->contextReady()) return;
    auto fresh = std::make_unique<Impl>();
    if (!fresh->connected) return;
    if (selected_) {
        if (auto input = fresh->findInput(selected_)) fresh->input = std::move(input);
    }
    {
        std::lock_guard lock(*impl_->handlerMutex);
        fresh->handler = std::move(impl_->handler);
    }
    impl_ = std::move(fresh);
}

CaptureFormat PulseCaptureSource::format() const {
    if (!impl_->usable()) return {};
    return CaptureFormat{impl_->input->rate, impl_->input->channels};
}

void PulseCaptureSource::setBufferHandler(BufferHandler handler) {
    std::lock_guard lock(*impl_->handlerMutex);
    impl_->handler = std::move(handler);
}

core::Expected<void, AudioError> PulseCaptureSource::prepare() {
    if (impl_->recording) return {};
    reconnectIfLost();
    if (!impl_->usable()) return core::unexpected(AudioError{AudioError::Kind::noDevice, "no input device"});
    if (!impl_->input->fedByMonitor || impl_->streamRunning()) return {};
    // An input fed from an output's monitor records from now on: what the output rendered
    // ahead of the clock reaches a stream only while it is connected.
    impl_->closeStream();
    return impl_->openStream();
}

core::Expected<void, AudioError> PulseCaptureSource::start() {
    if (auto prepared = prepare(); !prepared) return prepared;
    Impl& m = *impl_;
    if (m.recording) return {};
    const bool kept = m.input->fedByMonitor;
    {
        std::lock_guard lock(m.mutex);
        m.startedAt = Clock::now();
        m.stopAt.reset();
        m.frameZeroHeard.reset();
        m.chunk.clear();
        m.heardStop = false;
        // The frames read before the start are placed once the timing is known: those heard
        // from the start on belong to the recording.
        m.unplaced.assign(m.kept.begin(), m.kept.end());
        m.recording = true;
    }
    if (kept) return {};
    auto opened = m.openStream();
    if (!opened) {
        std::lock_guard lock(m.mutex);
        m.recording = false;
    }
    return opened;
}

void PulseCaptureSource::stop() {
    Impl& m = *impl_;
    if (!m.recording) return;
    {
        // Frames heard before this moment may still be on their way: wait for the first one
        // heard after it, as long as the server's latency makes that plausible.
        std::unique_lock lock(m.mutex);
        m.stopAt = Clock::now();
        const auto patience = std::min<Clock::duration>(
            longestDrain, std::chrono::duration_cast<Clock::duration>(Seconds(0.3 + 2 * m.latestLatency)));
        m.changed.wait_for(lock, patience, [&] { return m.heardStop || m.streamState != PA_STREAM_READY; });
    }
    if (!m.input->fedByMonitor) m.closeStream();
    std::lock_guard lock(m.mutex);
    m.recording = false;
    // A stream that never told its timing: its frames count from the start.
    if (!m.frameZeroHeard) m.frameZeroHeard = m.startedAt;
    if (!m.unplaced.empty()) {
        const std::size_t earlier = m.unplaced.size() / static_cast<std::size_t>(m.input->channels);
        m.place(m.unplaced.data(), earlier, m.framesRead - earlier);
    }
    m.unplaced.clear();
    m.handOver(true);
}

}  // namespace platform::audio
