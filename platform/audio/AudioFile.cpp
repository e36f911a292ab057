/*
 * Decodes a whole file through libsndfile into interleaved floats, or reads only its header for a
 * duration. Once the open succeeds, a unique_ptr closes the handle on every return.
 */
#include "platform/audio/AudioFile.h"

#include "platform/audio/FiniteSamples.h"

#include <sndfile.h>

#include <memory>

namespace platform::audio {

core::Expected<PcmAudio, AudioError> readAudioFile(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* raw = sf_open(path.c_str(), SFM_READ, &info);
    if (!raw) {
        // With a null handle, sf_strerror reports why the last open failed.
        return core::unexpected(AudioError{AudioError::Kind::fileUnreadable, path.string() + ": " + sf_strerror(nullptr)});
    }
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(raw, sf_close);
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        return core::unexpected(AudioError{AudioError::Kind::fileUnreadable, path.string() + ": no audio format"});
    }
    PcmAudio pcm;
    pcm.sampleRate = info.samplerate;
    pcm.channels = info.channels;
    // Some containers do not know their length up front: read in blocks until the end.
    constexpr sf_count_t block = 16384;
    std::vector<float> chunk(static_cast<std::size_t>(block) * static_cast<std::size_t>(info.channels));
    if (info.frames > 0) pcm.samples.reserve(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    for (;;) {
        sf_count_t got = sf_readf_float(file.get(), chunk.data(), block);
        // The loop stops at end of file or on a read error; sf_error below tells the two apart.
        if (got <= 0) break;
        // Only the got frames are copied, so a short final block adds no leftover samples from the
        // previous block.
        pcm.samples.insert(pcm.samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        return core::unexpected(AudioError{AudioError::Kind::fileUnreadable, path.string() + ": " + sf_strerror(file.get())});
    }
    // A float file can hold NaN or infinities: they are silence from here on.
    replaceNonFinite(pcm.samples.data(), pcm.samples.size());
    return pcm;
}

std::optional<double> audioFileDuration(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* raw = sf_open(path.c_str(), SFM_READ, &info);
    if (!raw) return std::nullopt;
    sf_close(raw);
    // A header with no frames, or with SF_COUNT_MAX for a length not known up front, gives no
    // duration.
    if (info.samplerate <= 0 || info.frames <= 0 || info.frames == SF_COUNT_MAX) return std::nullopt;
    return static_cast<double>(info.frames) / info.samplerate;
}

}  // namespace platform::audio
