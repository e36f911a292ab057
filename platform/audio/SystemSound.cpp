/*
 * Plays a decoded sound through a new sink for each play, without blocking the caller. Each play
 * is a Play record kept in a process-wide map under a numeric id. The sink's render callback reads
 * samples from that record, and its finish callback schedules finishPlay, which removes the record
 * and destroys the sink on a background thread. Since the record holds its own shared pointer to
 * the samples, the SystemSound may be destroyed while its plays go on.
 */
#include "platform/audio/SystemSound.h"

#include "platform/core/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace platform::audio {

namespace {

// The plays in progress: each keeps its sink alive until the sound has drained.
struct Play {
    std::shared_ptr<const PcmAudio> audio;
    float volume = 1;
    std::size_t position = 0;
    std::unique_ptr<PcmSink> sink;
};

std::mutex playsMutex;
std::map<std::uint64_t, std::shared_ptr<Play>>& plays() {
    // Allocated once and never destroyed, so the map outlives static destruction at process exit.
    static auto* m = new std::map<std::uint64_t, std::shared_ptr<Play>>;
    return *m;
}
std::uint64_t nextPlayId = 1;

void finishPlay(std::uint64_t id) {
    // A sink is not destroyed from its own thread: hand it to the pool.
    core::Dispatch::background().async([id] {
        std::shared_ptr<Play> play;
        {
            std::lock_guard lock(playsMutex);
            auto it = plays().find(id);
            if (it == plays().end()) return;
            play = it->second;
            plays().erase(it);
        }
        play->sink.reset();
    });
}

}  // namespace

core::Expected<SystemSound, AudioError> SystemSound::fromFile(const std::filesystem::path& path,
                                                             PcmSinkFactory sinkFactory) {
    auto pcm = readAudioFile(path);
    if (!pcm) return core::unexpected(pcm.error());
    if (pcm->frames() == 0) {
        return core::unexpected(AudioError{AudioError::Kind::fileUnreadable, path.string() + ": no audio"});
    }
    return SystemSound(std::move(pcm).value(), std::move(sinkFactory));
}

SystemSound::SystemSound(PcmAudio audio, PcmSinkFactory sinkFactory)
    : audio_(std::make_shared<const PcmAudio>(std::move(audio))),
      sinkFactory_(sinkFactory ? std::move(sinkFactory) : PcmSinkFactory(makeSystemPcmSink)) {}

// NaN becomes 0 because clamp cannot order it; 1.5 becomes 1 and -0.2 becomes 0.
void SystemSound::setVolume(float volume) { volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f); }

bool SystemSound::play() const {
    auto play = std::make_shared<Play>();
    play->audio = audio_;
    play->volume = volume_;
    play->sink = sinkFactory_();
    // An empty factory result means no output could be made: the play is dropped before an id is
    // taken.
    if (!play->sink) return false;
    std::uint64_t id;
    {
        std::lock_guard lock(playsMutex);
        id = nextPlayId++;
    }
    Play* p = play.get();
    // Copies at most the frames left, scaled by volume, and returns how many it wrote: with 1000
    // frames, position 900 and 256 asked, it writes 100 and returns 100.
    auto render = [p](float* out, std::size_t frames) {
        const auto channels = static_cast<std::size_t>(p->audio->channels);
        std::size_t n = std::min(frames, p->audio->frames() - p->position);
        const float* in = p->audio->samples.data() + p->position * channels;
        for (std::size_t i = 0; i < n * channels; ++i) out[i] = in[i] * p->volume;
        p->position += n;
        return n;
    };
    if (!play->sink->open(PcmFormat{audio_->sampleRate, audio_->channels}, render, [id] { finishPlay(id); })) {
        return false;
    }
    {
        std::lock_guard lock(playsMutex);
        plays()[id] = play;
    }
    if (!play->sink->start()) {
        finishPlay(id);
        return false;
    }
    return true;
}

std::size_t SystemSound::activePlays() {
    std::lock_guard lock(playsMutex);
    return plays().size();
}

}  // namespace platform::audio
