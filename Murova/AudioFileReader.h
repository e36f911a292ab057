#pragma once
// An audio file opened for reading as 32-bit float frames: through libsndfile (WAV, FLAC,
// Ogg Vorbis and Opus, MP3, AIFF, CAF and the rest of what the library knows), else decoded
// whole through FFmpeg's libraries (AAC in .m4a/.mp4/.aac, Opus and Vorbis in .webm, and
// the other formats they know). Non-finite samples read as 0.
#include "Murova/AudioPCMBuffer.h"
#include "Murova/WhisperError.h"
#include "platform/core/Expected.h"

#include <cstdint>
#include <memory>
#include <string>

namespace murova {

class AudioFileReader {
public:
    // Fails with loadAudioFailed: "Resource path does not exist <path>" when there is no file,
    // else "The audio file <path> could not be opened: " and both libraries' reasons.
    static platform::core::Expected<std::unique_ptr<AudioFileReader>, WhisperError> open(const std::string& path);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    double sampleRate() const { return sampleRate_; }
    int channelCount() const { return channelCount_; }
    std::int64_t length() const { return length_; }
    AudioFormat processingFormat() const { return {sampleRate_, channelCount_}; }

    std::int64_t framePosition() const { return position_; }
    // Clamped to 0...length.
    void setFramePosition(std::int64_t frame);

    // Reads up to `frames` frames from the current position into `buffer` (whose format must
    // be the processing format), replacing its contents: its frame length becomes the frames
    // read, fewer at the end of the file. Fails with the library's text.
    platform::core::Expected<void, std::string> read(AudioPCMBuffer& buffer, std::int64_t frames);

private:
    AudioFileReader() = default;
    struct SndFile;
    SndFile* file_ = nullptr;
    double sampleRate_ = 0;
    int channelCount_ = 0;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
    std::vector<float> interleaved_;
    std::vector<float> decoded_;  // the whole file, when FFmpeg's libraries read it
};

}  // namespace murova
