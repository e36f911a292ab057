#pragma once
// The one player of recorded audio the application shares (the history window plays
// dictations through it): one file at a time, pause and resume, a progress report every
// 0.1 s, an end-of-file report, and a fade-out before stopping. Main thread only; the
// output's end-of-playback report is moved to the main thread before it touches anything.
#include "platform/audio/AudioPlayer.h"
#include "platform/core/CancellationToken.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace zeduv {

class AudioPlayerService {
public:
    static constexpr std::chrono::milliseconds progressInterval{100};

    // The shared instance, made on first use.
    static AudioPlayerService& shared();
    // A player over outputs from the factory (default: the sound server's default output).
    explicit AudioPlayerService(platform::audio::PcmSinkFactory sinkFactory = {});
    ~AudioPlayerService();
    AudioPlayerService(const AudioPlayerService&) = delete;
    AudioPlayerService& operator=(const AudioPlayerService&) = delete;

    // Plays url: resumes it when it is the current file, else starts it from the beginning.
    void play(const std::filesystem::path& url);
    // Keeps the player and its position.
    void pause();
    void stop();
    // Fades to silence over duration seconds, then stops; stops at once when not playing.
    void fadeOutAndStop(double duration);
    // Calls onProgress with (fraction, current time, duration) when a file is loaded.
    void reportProgress();

    bool isPlaying() const { return isPlaying_; }
    const std::optional<std::filesystem::path>& currentURL() const { return currentURL_; }
    // The loaded player (its duration is read and its current time set to seek); null when idle.
    platform::audio::AudioPlayer* player() const { return player_.get(); }

    // Set by the client before it calls play.
    std::function<void(double fraction, double currentTime, double duration)> onProgress;
    std::function<void()> onFinished;

private:
    void startProgressTimer();
    void stopProgressTimer();
    void scheduleProgress(platform::core::CancellationToken token);
    void cancelFadeOut();
    void playerDidFinish(std::uint64_t generation);

    platform::audio::PcmSinkFactory sinkFactory_;
    std::unique_ptr<platform::audio::AudioPlayer> player_;
    std::optional<platform::core::CancellationToken> progressTimer_;
    std::optional<platform::core::CancellationToken> fadeOutTask_;
    bool isPlaying_ = false;
    std::optional<std::filesystem::path> currentURL_;
    std::uint64_t generation_ = 0;  // which player an end-of-playback report belongs to
    platform::core::CancellationToken alive_;
};

}  // namespace zeduv
