#pragma once
// The shape of a Whisper checkpoint as the hub stores it in model.safetensors (Hugging Face
// tensor names, model.encoder.* and model.decoder.*), and from it the number of weights the
// file holds. The output projection shares the token embedding and is not stored; the
// attention key projections have no bias. Pure; any thread.
#include <cstdint>

namespace kit {

struct WhisperShape {
    std::uint64_t melBins = 0;
    std::uint64_t width = 0;        // d_model
    std::uint64_t feedForward = 0;  // four times the width in every released model
    std::uint64_t encoderLayers = 0;
    std::uint64_t decoderLayers = 0;
    std::uint64_t vocabulary = 0;
    std::uint64_t audioPositions = 1500;
    std::uint64_t textPositions = 448;

    // Every stored weight and bias of the encoder and the decoder.
    std::uint64_t parameterCount() const;
    // The tensor data of model.safetensors at this many bytes per weight (4 for float32,
    // 2 for binary16); the file adds its JSON header, a few tens of kilobytes.
    std::uint64_t checkpointBytes(std::uint64_t bytesPerWeight) const { return parameterCount() * bytesPerWeight; }
};

}  // namespace kit
