/*
 * Builds two callbacks that reach the detector through a weak reference to the box, so they never
 * keep the box alive, and that fall back to permissive answers when it is gone or not loaded.
 */
#include "Zeduv/Engines/SpeechGate.h"

#include <chrono>

namespace zeduv {

kit::TranscriptionRouter::SpeechGate makeSpeechGate(std::weak_ptr<VADBox> box,
                                                    std::function<void(double milliseconds)> noteVAD) {
    return [box = std::move(box), noteVAD = std::move(noteVAD)](const kit::AudioSamples& samples) {
        // lock() gives null once the box is destroyed, which the next line treats like an unloaded
        // detector.
        auto theBox = box.lock();
        auto service = theBox ? theBox->loaded() : nullptr;
        if (!service) return true;
        const auto started = std::chrono::steady_clock::now();
        auto voice = service->hasVoice(samples);
        // The timing covers only the detector call, a failing one included.
        if (noteVAD)
            noteVAD(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        return voice ? *voice : true;
    };
}

PauseProbabilities makePauseProbabilities(std::weak_ptr<VADBox> box) {
    return [box = std::move(box)](const kit::AudioSamples& samples) {
        auto theBox = box.lock();
        auto service = theBox ? theBox->loaded() : nullptr;
        if (!service) return std::vector<float>{};
        auto probabilities = service->frameProbabilities(samples);
        return probabilities ? std::move(probabilities).value() : std::vector<float>{};
    };
}

}  // namespace zeduv
