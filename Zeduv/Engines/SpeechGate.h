#pragma once
// The speech gate and the pause probabilities, built over the process's detector box.
// Both are blocking functions for background threads and never fail: without a loaded
// detector, or when it fails on a recording, the gate answers that there is voice and the
// probabilities are an empty list.
#include "Zeduv/Engines/VADBox.h"
#include "kit/TranscriptionRouter.h"

#include <functional>
#include <memory>
#include <vector>

namespace zeduv {

using PauseProbabilities = std::function<std::vector<float>(const kit::AudioSamples&)>;

// noteVAD receives the detector's time in milliseconds for every recording it judged
// (the dictation probe's VAD time); nothing is noted while no detector is loaded.
kit::TranscriptionRouter::SpeechGate makeSpeechGate(std::weak_ptr<VADBox> box,
                                                    std::function<void(double milliseconds)> noteVAD);
PauseProbabilities makePauseProbabilities(std::weak_ptr<VADBox> box);

}  // namespace zeduv
