#pragma once
// A short sound played without waiting (the recording cues). The file is decoded once when
// the sound is made; each play hands a copy of the samples to a new output that closes itself
// when the sound has played, so the SystemSound may go away at once.
#include "platform/audio/AudioFile.h"
#include "platform/audio/PcmSink.h"

#include <memory>

namespace platform::audio {

class SystemSound {
public:
    // Fails with fileUnreadable.
    static core::Expected<SystemSound, AudioError> fromFile(const std::filesystem::path& path,
                                                           PcmSinkFactory sinkFactory = {});
    SystemSound(PcmAudio audio, PcmSinkFactory sinkFactory);

    // 0 to 1; 1 by default.
    void setVolume(float volume);
    float volume() const { return volume_; }
    double duration() const { return audio_ ? audio_->duration() : 0.0; }
    // Starts the sound and returns; false when no output could be opened.
    bool play() const;

    // Plays that are still sounding (tests).
    static std::size_t activePlays();

private:
    std::shared_ptr<const PcmAudio> audio_;
    PcmSinkFactory sinkFactory_;
    float volume_ = 1;
};

}  // namespace platform::audio
