#pragma once
// The dimensions of a Whisper checkpoint, read from its Transformers config.json, and the
// alignment heads from generation_config.json.
#include "platform/core/Expected.h"
#include "platform/ml/MLError.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace platform::ml {

struct WhisperConfig {
    int dModel = 0;
    int encoderLayers = 0;
    int decoderLayers = 0;
    int encoderHeads = 0;
    int decoderHeads = 0;
    int encoderFfn = 0;
    int decoderFfn = 0;
    int melBins = 80;
    int vocabSize = 0;
    int maxSourcePositions = 1500;
    int maxTargetPositions = 448;
    // (decoder layer, head) pairs whose cross-attention follows the audio in time.
    std::vector<std::pair<int, int>> alignmentHeads;

    // Samples of one 30 s window at 16 kHz and the frames the encoder sees of it.
    static constexpr int windowSamples = 480000;
    static constexpr int hopLength = 160;
    static constexpr int fftSize = 400;
    int melFrames() const { return 2 * maxSourcePositions; }

    // Reads config.json (required) and generation_config.json (optional) from a folder.
    static platform::core::Expected<WhisperConfig, MLError> load(const std::filesystem::path& folder);
    // Checks the numbers for consistency (heads divide the width, sizes positive and sane).
    platform::core::Expected<void, MLError> validate() const;
};

}  // namespace platform::ml
