/*
 * Holds the decoded audio and a sink that pulls frames through render on the output's thread.
 * mutex_ guards position, gain, the playing flag and the finish callback, which that thread and
 * the callers share. prepareToPlay makes the sink on first use and later plays reuse it. drained
 * and the sink's failure callback clear playing_ and report, calling onFinished after releasing
 * the lock.
 */
#include "platform/audio/AudioPlayer.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

core::Expected<std::unique_ptr<AudioPlayer>, AudioError> AudioPlayer::open(const std::filesystem::path& path,
                                                                          PcmSinkFactory sinkFactory) {
    auto pcm = readAudioFile(path);
    if (!pcm) return core::unexpected(pcm.error());
    return std::make_unique<AudioPlayer>(std::move(pcm).value(), std::move(sinkFactory));
}

AudioPlayer::AudioPlayer(PcmAudio audio, PcmSinkFactory sinkFactory)
    : audio_(std::move(audio)), sinkFactory_(sinkFactory ? std::move(sinkFactory) : PcmSinkFactory(makeSystemPcmSink)) {}

AudioPlayer::~AudioPlayer() {
    // The sink stops pulling before the samples it reads go away.
    sink_.reset();
}

core::Expected<void, AudioError> AudioPlayer::prepareToPlay() {
    if (sink_) return {};
    if (audio_.channels <= 0 || audio_.sampleRate <= 0) {
        return core::unexpected(AudioError{AudioError::Kind::fileUnreadable, "the file holds no audio"});
    }
    auto sink = sinkFactory_();
    if (!sink) return core::unexpected(AudioError{AudioError::Kind::noDevice, "no audio output"});
    auto opened = sink->open(
        PcmFormat{audio_.sampleRate, audio_.channels}, [this](float* out, std::size_t frames) { return render(out, frames); },
        [this] { drained(); });
    if (!opened) return opened;
    // A failure is reported only while playing, and so at most once until play sets playing_
    // again.
    sink->setOnFailure([this](const AudioError&) {
        std::function<void(bool)> onFinished;
        {
            std::lock_guard lock(mutex_);
            if (!playing_) return;
            playing_ = false;
            onFinished = onFinished_;
        }
        if (onFinished) onFinished(false);
    });
    // The sink is stored only after it opens, so a failed open leaves the player unprepared and
    // the next call tries again.
    sink_ = std::move(sink);
    return {};
}

core::Expected<void, AudioError> AudioPlayer::play() {
    if (auto prepared = prepareToPlay(); !prepared) return prepared;
    {
        std::lock_guard lock(mutex_);
        if (position_ >= audio_.frames()) position_ = 0;
        playing_ = true;
    }
    auto started = sink_->start();
    if (!started) {
        std::lock_guard lock(mutex_);
        playing_ = false;
    }
    return started;
}

void AudioPlayer::pause() {
    if (sink_) sink_->pause();
    std::lock_guard lock(mutex_);
    playing_ = false;
}

void AudioPlayer::stop() {
    if (sink_) sink_->stop();
    std::lock_guard lock(mutex_);
    playing_ = false;
}

bool AudioPlayer::isPlaying() const {
    std::lock_guard lock(mutex_);
    return playing_;
}

double AudioPlayer::duration() const { return audio_.duration(); }

double AudioPlayer::currentTime() const {
    // position_ counts frames already handed to the sink, so its buffered seconds are subtracted.
    // For example, frame 48000 at 48000 Hz with 0.2 s buffered reads as 0.8 s.
    double buffered = sink_ && isPlaying() ? sink_->bufferedSeconds() : 0.0;
    std::lock_guard lock(mutex_);
    double t = static_cast<double>(position_) / audio_.sampleRate - buffered;
    return std::clamp(t, 0.0, audio_.duration());
}

void AudioPlayer::setCurrentTime(double seconds) {
    std::lock_guard lock(mutex_);
    // The frame is truncated toward zero: 1.5 s at 44100 Hz gives frame 66150.
    double frames = std::clamp(seconds, 0.0, audio_.duration()) * audio_.sampleRate;
    position_ = std::min(static_cast<std::size_t>(frames), audio_.frames());
}

float AudioPlayer::volume() const {
    std::lock_guard lock(mutex_);
    return gain_;
}

void AudioPlayer::setVolume(float volume, double fadeSeconds) {
    volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    std::lock_guard lock(mutex_);
    targetGain_ = volume;
    // A fade of zero or negative length, or one shorter than a frame, sets the gain at once.
    auto frames = static_cast<std::size_t>(std::max(0.0, fadeSeconds) * audio_.sampleRate);
    if (frames == 0) {
        gain_ = volume;
        rampFrames_ = 0;
        gainStep_ = 0;
    } else {
        rampFrames_ = frames;
        // The step is per frame: going from 1 to 0 over 0.5 s at 48000 Hz takes 24000 steps of
        // −1/24000.
        gainStep_ = (volume - gain_) / static_cast<float>(frames);
    }
}

void AudioPlayer::setOnFinished(std::function<void(bool)> onFinished) {
    std::lock_guard lock(mutex_);
    onFinished_ = std::move(onFinished);
}

std::size_t AudioPlayer::render(float* out, std::size_t frames) {
    std::lock_guard lock(mutex_);
    const auto channels = static_cast<std::size_t>(audio_.channels);
    // Never more than the frames left; past the end it returns 0.
    std::size_t n = std::min(frames, audio_.frames() - std::min(position_, audio_.frames()));
    const float* in = audio_.samples.data() + position_ * channels;
    for (std::size_t f = 0; f < n; ++f) {
        if (rampFrames_ > 0) {
            gain_ += gainStep_;
            // The last ramp frame sets the target exactly, so rounding in the float steps leaves
            // no residue.
            if (--rampFrames_ == 0) gain_ = targetGain_;
        }
        for (std::size_t c = 0; c < channels; ++c) out[f * channels + c] = in[f * channels + c] * gain_;
    }
    position_ += n;
    return n;
}

void AudioPlayer::drained() {
    std::function<void(bool)> onFinished;
    {
        std::lock_guard lock(mutex_);
        if (position_ < audio_.frames()) return;  // stopped or sought before the end
        playing_ = false;
        onFinished = onFinished_;
    }
    // Called after the lock is released, so the callback may call back into the player.
    if (onFinished) onFinished(true);
}

}  // namespace platform::audio
