/*
 * Turns audio samples into a normalised log-mel spectrogram. The constructor builds the mel filter
 * matrix once, records each filter's nonzero run of bins, fills the Hann window and makes one FFTW
 * plan under a process-wide lock. compute then runs that one plan from several threads through
 * new-array execution, each chunk of 64 frames on its own buffers. Each frame's power spectrum is
 * reduced to mel values straight into its column of the output. After parallelFor returns, a
 * serial pass takes logs, finds the overall maximum, then floors and rescales.
 */
#include "platform/ml/LogMelSpectrogram.h"

#include "platform/ml/ComputePool.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform::ml {

namespace {

// A function-local static, so it exists before first use; plan creation and destruction both take
// it, while fftwf_execute_dft_r2c runs without it.
std::mutex& planMutex() {  // FFTW's planner is not thread-safe
    static std::mutex m;
    return m;
}

// Slaney's mel scale: linear below 1 kHz, logarithmic above.
double hzToMel(double hz) {
    constexpr double fSp = 200.0 / 3.0;
    constexpr double minLogHz = 1000.0;
    constexpr double minLogMel = minLogHz / fSp;
    const double logStep = std::log(6.4) / 27.0;
    // The two pieces meet at 1000 Hz: 1000 / (200/3) = 15 mel on either branch.
    return hz >= minLogHz ? minLogMel + std::log(hz / minLogHz) / logStep : hz / fSp;
}

double melToHz(double mel) {
    constexpr double fSp = 200.0 / 3.0;
    constexpr double minLogHz = 1000.0;
    constexpr double minLogMel = minLogHz / fSp;
    const double logStep = std::log(6.4) / 27.0;
    // Exact inverse of hzToMel: 15 mel gives 1000 Hz from either branch.
    return mel >= minLogMel ? minLogHz * std::exp(logStep * (mel - minLogMel)) : fSp * mel;
}

// fftwf_malloc gives memory aligned as FFTW wants; for n = 400 the output holds 201 complex bins.
struct FftBuffers {
    float* in;
    fftwf_complex* out;
    explicit FftBuffers(int n)
        : in(static_cast<float*>(fftwf_malloc(sizeof(float) * static_cast<std::size_t>(n)))),
          out(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * static_cast<std::size_t>(n / 2 + 1)))) {}
    ~FftBuffers() {
        fftwf_free(in);
        fftwf_free(out);
    }
};

// mel[m] = Σ_k filters[m, k] · power[k] over the bins where filter m is not zero, in the
// order of k with one rounding per term, as the matrix kernels sum (the terms left out are
// exact zeros, which change no sum).
#if defined(__x86_64__)
__attribute__((target("fma"))) void melFrameFma(const float* filters, const MelBand* bands, int melBins, const float* power,
                                                float* out, std::size_t stride) {
    for (int m = 0; m < melBins; ++m) {
        const float* row = filters + static_cast<std::size_t>(m) * LogMelSpectrogram::binCount;
        float sum = 0.0f;
        // One rounding per term, so the sum matches the fused kernels.
        for (int k = bands[m].first; k < bands[m].last; ++k) sum = __builtin_fmaf(row[k], power[k], sum);
        out[static_cast<std::size_t>(m) * stride] = sum;
    }
}
#endif

void melFrame(const float* filters, const MelBand* bands, int melBins, const float* power, float* out, std::size_t stride) {
#if defined(__x86_64__)
    // Chosen at run time, so one build serves processors with and without fused multiply-add.
    if (__builtin_cpu_supports("fma")) return melFrameFma(filters, bands, melBins, power, out, stride);
#endif
    for (int m = 0; m < melBins; ++m) {
        const float* row = filters + static_cast<std::size_t>(m) * LogMelSpectrogram::binCount;
        float sum = 0.0f;
        for (int k = bands[m].first; k < bands[m].last; ++k) sum += row[k] * power[k];
        out[static_cast<std::size_t>(m) * stride] = sum;
    }
}

}  // namespace

std::vector<float> LogMelSpectrogram::melFilters(int melBins) {
    const int n = binCount;
    std::vector<double> fftFreqs(static_cast<std::size_t>(n));
    // Bins spread evenly over 0 to 8000 Hz: with n = 201, bin i lies at 40·i Hz.
    for (int i = 0; i < n; ++i) fftFreqs[static_cast<std::size_t>(i)] = (sampleRate / 2.0) * i / (n - 1);
    const double minMel = hzToMel(0.0);
    const double maxMel = hzToMel(sampleRate / 2.0);
    std::vector<double> melF(static_cast<std::size_t>(melBins + 2));
    // melBins + 2 edges equally spaced in mel; filter m uses edges m, m+1 and m+2.
    for (int i = 0; i < melBins + 2; ++i)
        melF[static_cast<std::size_t>(i)] = melToHz(i * ((maxMel - minMel) / (melBins + 1)) + minMel);
    std::vector<float> filters(static_cast<std::size_t>(melBins) * n);
    for (int m = 0; m < melBins; ++m) {
        const double lowerWidth = melF[m + 1] - melF[m];
        const double upperWidth = melF[m + 2] - melF[m + 1];
        // Scales each triangle to unit area over Hz: its peak of 1 times half its base gives 1.
        const double norm = 2.0 / (melF[m + 2] - melF[m]);
        for (int k = 0; k < n; ++k) {
            const double lower = -(melF[m] - fftFreqs[k]) / lowerWidth;
            const double upper = (melF[m + 2] - fftFreqs[k]) / upperWidth;
            // Rises from 0 at edge m to 1 at edge m+1 and falls to 0 at edge m+2; values outside
            // clamp to 0.
            const double w = std::max(0.0, std::min(lower, upper));
            filters[static_cast<std::size_t>(m) * n + k] = static_cast<float>(w * norm);
        }
    }
    return filters;
}

LogMelSpectrogram::LogMelSpectrogram(int melBins) : melBins_(melBins), filters_(melFilters(melBins)) {
    for (int m = 0; m < melBins; ++m) {
        const float* row = filters_.data() + static_cast<std::size_t>(m) * binCount;
        MelBand band{0, 0};
        for (int k = 0; k < binCount; ++k)
            if (row[k] != 0.0f) {
                // last still 0 means no nonzero bin yet; a filter with none keeps {0, 0} and
                // melFrame writes 0 for it.
                if (band.last == 0) band.first = k;
                band.last = k + 1;
            }
        bands_.push_back(band);
    }
    window_.resize(fftSize);
    for (int i = 0; i < fftSize; ++i)
        window_[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / fftSize));
    FftBuffers buffers(fftSize);
    std::lock_guard lock(planMutex());
    // With FFTW_ESTIMATE the planner leaves the buffers alone, and they are freed here; compute
    // later runs the plan on other buffers from fftwf_malloc with the same alignment.
    plan_ = fftwf_plan_dft_r2c_1d(fftSize, buffers.in, buffers.out, FFTW_ESTIMATE);
}

LogMelSpectrogram::~LogMelSpectrogram() {
    std::lock_guard lock(planMutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
}

void LogMelSpectrogram::compute(const float* audio, std::size_t n, float* out, int threads) const {
    const std::size_t frames = frameCount(n);
    if (frames == 0) return;
    const std::ptrdiff_t pad = fftSize / 2;
    const auto sampleAt = [&](std::ptrdiff_t i) {  // reflect padding
        // Reflect without repeating the edge: i = -3 reads 3, and with n = 1000, i = 1002 reads
        // 2·999 - 1002 = 996.
        if (i < 0) i = -i;
        const auto last = static_cast<std::ptrdiff_t>(n) - 1;
        if (i > last) i = 2 * last - i;
        return audio[i];
    };
    // Each frame's power spectrum goes through the filters while it is in cache: no
    // spectrogram of megabytes is written and read back (fresh memory that every first
    // prediction on a thread paid for in page faults).
    const std::size_t chunk = 64;
    const std::size_t chunks = (frames + chunk - 1) / chunk;
    parallelFor(chunks, threads, [&](std::size_t c) {
        FftBuffers buffers(fftSize);
        const std::size_t f1 = std::min(frames, (c + 1) * chunk);
        for (std::size_t f = c * chunk; f < f1; ++f) {
            // Frame f is centred on sample 160·f: it starts at 160·f - 200.
            const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(f * hopLength) - pad;
            // Frames wholly inside the audio skip the reflection tests per sample.
            const bool inside = start >= 0 && start + fftSize <= static_cast<std::ptrdiff_t>(n);
            for (int i = 0; i < fftSize; ++i)
                buffers.in[i] = window_[static_cast<std::size_t>(i)] * (inside ? audio[start + i] : sampleAt(start + i));
            fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan_), buffers.in, buffers.out);
            float power[binCount];
            for (int k = 0; k < binCount; ++k) power[k] = buffers.out[k][0] * buffers.out[k][0] + buffers.out[k][1] * buffers.out[k][1];
            // Writes column f of the row-major [melBins, frames] output, one value per row.
            melFrame(filters_.data(), bands_.data(), melBins_, power, out + f, frames);
        }
    });
    const std::size_t total = static_cast<std::size_t>(melBins_) * frames;
    float maximum = -INFINITY;
    for (std::size_t i = 0; i < total; ++i) {
        // Clamping at 1e-10 bounds the log below at -10.
        out[i] = std::log10(std::max(out[i], 1e-10f));
        maximum = std::max(maximum, out[i]);
    }
    const float floor = maximum - 8.0f;
    // For a maximum of 2 the floor is -6, and the results span -0.5 to 1.5.
    for (std::size_t i = 0; i < total; ++i) out[i] = (std::max(out[i], floor) + 4.0f) / 4.0f;
}

}  // namespace platform::ml
