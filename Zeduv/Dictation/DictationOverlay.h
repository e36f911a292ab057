#pragma once
// The status pill beside the quick-access orb, as the recording coordinator drives it:
// recording (with the lock pill when hands-free), transcribing (the pill fades, the orb
// spins), hidden, and the model-loading pill. Main thread only. The quick-access overlay
// implements it; until it is built the coordinator runs without one.
#include <optional>
#include <string>

namespace zeduv {

class DictationOverlay {
public:
    virtual ~DictationOverlay() = default;
    virtual void show(bool handsFree) = 0;
    virtual void showTranscribing() = 0;
    virtual void hide() = 0;
    virtual void showLoading(const std::string& model, std::optional<double> progress) = 0;
    // One pulse of the orb (a refused start).
    virtual void pulseSpinner() = 0;
    // The microphone level, 0 to 1, for the orb's face.
    virtual void setAudioLevel(float level) = 0;
};

}  // namespace zeduv
