#pragma once
// A player of one decoded audio file: play, pause, stop, position and duration, a volume
// with a linear ramp, and an end-of-playback report. The file is decoded into memory when the
// player is made; the output pulls from it on its own thread.
#include "platform/audio/AudioFile.h"
#include "platform/audio/PcmSink.h"

#include <functional>
#include <memory>
#include <mutex>

namespace platform::audio {

class AudioPlayer {
public:
    // Decodes the file; fails with fileUnreadable. The output is opened by prepareToPlay (or
    // the first play) from the factory; by default the sound server's default output.
    static core::Expected<std::unique_ptr<AudioPlayer>, AudioError> open(const std::filesystem::path& path,
                                                                        PcmSinkFactory sinkFactory = {});
    AudioPlayer(PcmAudio audio, PcmSinkFactory sinkFactory);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Opens the output; fails with noDevice or deviceOpenFailed.
    core::Expected<void, AudioError> prepareToPlay();
    // Plays from the current position (from the start after the end was reached).
    core::Expected<void, AudioError> play();
    // Keeps the position.
    void pause();
    // Stops the output and keeps the position.
    void stop();

    bool isPlaying() const;
    double duration() const;
    // The position heard now, in seconds.
    double currentTime() const;
    void setCurrentTime(double seconds);

    float volume() const;
    // Sets the volume (0 to 1), at once or by a linear ramp over fadeSeconds.
    void setVolume(float volume, double fadeSeconds = 0);

    // Called once each time playback reaches the end of the file (true) or the output fails
    // while playing (false), on the output's thread.
    void setOnFinished(std::function<void(bool successfully)> onFinished);

private:
    std::size_t render(float* out, std::size_t frames);
    void drained();

    PcmAudio audio_;
    PcmSinkFactory sinkFactory_;
    std::unique_ptr<PcmSink> sink_;
    mutable std::mutex mutex_;
    std::size_t position_ = 0;  // next frame to render
    float gain_ = 1;
    float targetGain_ = 1;
    float gainStep_ = 0;  // per frame while a ramp runs
    std::size_t rampFrames_ = 0;
    bool playing_ = false;
    std::function<void(bool)> onFinished_;
};

}  // namespace platform::audio
