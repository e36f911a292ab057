#pragma once
// Whisper's log-mel spectrogram: a 400-point STFT with a periodic Hann window and hop 160
// over reflect-padded audio (FFTW), power spectra through Slaney-normalised mel filters,
// log10 clamped at 1e-10, floored at the maximum minus 8, then (x + 4) / 4.
#include <cstddef>
#include <memory>
#include <vector>

namespace platform::ml {

// The bins [first, last) where one mel filter is not zero.
struct MelBand {
    int first = 0;
    int last = 0;
};

class LogMelSpectrogram {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int fftSize = 400;
    static constexpr int hopLength = 160;
    static constexpr int binCount = fftSize / 2 + 1;

    explicit LogMelSpectrogram(int melBins);
    ~LogMelSpectrogram();
    LogMelSpectrogram(const LogMelSpectrogram&) = delete;
    LogMelSpectrogram& operator=(const LogMelSpectrogram&) = delete;

    // Mel filters [melBins, 201] in row-major order (Slaney scale and normalisation, 0-8 kHz).
    static std::vector<float> melFilters(int melBins);

    int melBins() const { return melBins_; }
    // Frames produced for a number of samples (the last STFT frame is dropped).
    static std::size_t frameCount(std::size_t samples) { return samples / hopLength; }
    // Fills out[melBins, frameCount(n)] (row-major). The audio must hold more than 200 samples.
    void compute(const float* audio, std::size_t n, float* out, int threads) const;

private:
    int melBins_;
    std::vector<float> filters_;
    std::vector<MelBand> bands_;
    std::vector<float> window_;
    void* plan_ = nullptr;
};

}  // namespace platform::ml
