/*
 * Drives one AudioPlayer at a time on the main thread. play either opens and prepares a player for
 * a new file, or resumes the loaded one; it then starts a progress tick that schedules itself
 * again. stop tears the player down and advances generation_, so a finish report from an older
 * player is ignored. Delayed work checks two tokens: its own (the progress tick or the fade-out
 * stop) and alive_. The destructor cancels alive_, so blocks already posted return without
 * touching the service.
 */
#include "Zeduv/Audio/AudioPlayerService.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

#include <cmath>

namespace zeduv {

namespace core = platform::core;

AudioPlayerService& AudioPlayerService::shared() {
    // Allocated once and never deleted, so the shared player is never torn down during process
    // exit.
    static auto* instance = new AudioPlayerService();
    return *instance;
}

AudioPlayerService::AudioPlayerService(platform::audio::PcmSinkFactory sinkFactory)
    : sinkFactory_(std::move(sinkFactory)) {}

AudioPlayerService::~AudioPlayerService() {
    // Cancelled before stop, so any block this service already posted to the main queue returns
    // without acting.
    alive_.cancel();
    stop();
}

void AudioPlayerService::play(const std::filesystem::path& url) {
    cancelFadeOut();
    // A different file (or none loaded) drops the current player. The same file keeps it, and full
    // volume is set again, which undoes a fade-out in progress.
    if (currentURL_ != url) stop();
    if (player_) {
        player_->setVolume(1);
    } else {
        auto opened = platform::audio::AudioPlayer::open(url, sinkFactory_);
        core::Expected<void, platform::audio::AudioError> prepared;
        if (opened) prepared = (*opened)->prepareToPlay();
        if (!opened || !prepared) {
            const auto& error = !opened ? opened.error() : prepared.error();
            core::Log::event(core::Emoji::warning, "Failed to create audio player: " + error.message);
            return;
        }
        player_ = std::move(opened).value();
        // Each new player gets a fresh generation. The finish callback captures it so
        // playerDidFinish can tell its report from that of a player already stopped or replaced.
        const std::uint64_t generation = ++generation_;
        core::CancellationToken alive = alive_;
        player_->setOnFinished([this, generation, alive](bool) {
            // The report is moved to the main queue and checked against alive there before it
            // touches the service.
            core::Dispatch::main().async([this, generation, alive] {
                if (!alive.isCancelled()) playerDidFinish(generation);
            });
        });
        player_->setVolume(1);
    }
    currentURL_ = url;
    if (auto started = player_->play(); !started) {
        core::Log::event(core::Emoji::warning, "Failed to create audio player: " + started.error().message);
        // A failed start drops the player and the URL, leaving the service idle.
        stop();
        return;
    }
    isPlaying_ = true;
    startProgressTimer();
}

void AudioPlayerService::pause() {
    if (player_) player_->pause();
    isPlaying_ = false;
    stopProgressTimer();
}

void AudioPlayerService::stop() {
    cancelFadeOut();
    if (player_) {
        player_->stop();
        player_.reset();
        ++generation_;
    }
    isPlaying_ = false;
    currentURL_.reset();
    stopProgressTimer();
}

void AudioPlayerService::fadeOutAndStop(double duration) {
    if (!player_ || !isPlaying_) {
        stop();
        return;
    }
    // A NaN, infinite or non-positive duration becomes 0, so the stop is posted with no delay.
    duration = std::isfinite(duration) && duration > 0 ? duration : 0;
    player_->setVolume(0, duration);
    cancelFadeOut();
    core::CancellationToken task;
    fadeOutTask_ = task;
    core::CancellationToken alive = alive_;
    // For example, 0.25 s becomes a 250 ms delay.
    auto delay = std::chrono::duration_cast<core::Milliseconds>(std::chrono::duration<double>(duration));
    core::Dispatch::main().asyncAfter(
        delay,
        [this, task, alive] {
            if (alive.isCancelled() || task.isCancelled()) return;
            // Cleared first so that stop's cancelFadeOut does not cancel the task that is running
            // now.
            fadeOutTask_.reset();
            stop();
        },
        task);
}

void AudioPlayerService::reportProgress() {
    if (!player_) return;
    const double duration = player_->duration();
    const double current = player_->currentTime();
    // A zero duration reports fraction 0 instead of dividing by zero.
    const double fraction = duration > 0 ? current / duration : 0;
    if (onProgress) onProgress(fraction, current, duration);
}

void AudioPlayerService::startProgressTimer() {
    stopProgressTimer();
    core::CancellationToken token;
    progressTimer_ = token;
    scheduleProgress(token);
}

void AudioPlayerService::scheduleProgress(core::CancellationToken token) {
    core::CancellationToken alive = alive_;
    core::Dispatch::main().asyncAfter(
        progressInterval,
        [this, token, alive] {
            if (alive.isCancelled() || token.isCancelled()) return;
            reportProgress();
            // Reports every 0.1 s until stopProgressTimer cancels the token.
            scheduleProgress(token);
        },
        token);
}

void AudioPlayerService::stopProgressTimer() {
    if (!progressTimer_) return;
    progressTimer_->cancel();
    progressTimer_.reset();
}

void AudioPlayerService::cancelFadeOut() {
    if (!fadeOutTask_) return;
    fadeOutTask_->cancel();
    fadeOutTask_.reset();
}

void AudioPlayerService::playerDidFinish(std::uint64_t generation) {
    // A report from a replaced player, or one arriving after stop, is ignored.
    if (generation != generation_ || !player_) return;
    isPlaying_ = false;
    stopProgressTimer();
    if (onFinished) onFinished();
}

}  // namespace zeduv
