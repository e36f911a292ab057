/*
 * Counts the weights a Whisper checkpoint stores by summing the tensor sizes of each part,
 * computed from the shape's fields; checkpointBytes scales this count by the bytes per weight.
 */
#include "kit/WhisperShape.h"

namespace kit {

std::uint64_t WhisperShape::parameterCount() const {
    const std::uint64_t d = width;
    const std::uint64_t attention = 4 * d * d + 3 * d;  // q, k, v, out; k without bias
    const std::uint64_t norm = 2 * d;
    const std::uint64_t mlp = d * feedForward + feedForward + feedForward * d + d;
    const std::uint64_t encoderLayer = attention + norm + mlp + norm;
    const std::uint64_t decoderLayer = attention + norm + attention + norm + mlp + norm;  // self, cross, mlp

    // Two convolutions with kernel 3 and a bias of the width each: mel bins to width, then width
    // to width.
    const std::uint64_t convolutions = (melBins * d * 3 + d) + (d * d * 3 + d);
    const std::uint64_t encoder = convolutions + audioPositions * d + encoderLayers * encoderLayer + norm;
    const std::uint64_t decoder = vocabulary * d + textPositions * d + decoderLayers * decoderLayer + norm;
    return encoder + decoder;
}

}  // namespace kit
