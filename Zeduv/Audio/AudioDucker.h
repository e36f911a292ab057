#pragma once
// Lowers the system output volume while the user dictates and puts it back afterwards, with
// short linear fades. Main thread only.
//
// A volume found before ducking is held until it has been put back: restoring happens
// whenever one is held (also after ducking was switched off meanwhile), a second duck never
// replaces it, and the ducker puts it back when it is destroyed. The held volume is also kept
// in the settings store, so a run that ended without restoring (a crash) is mended at the
// next start, unless the user has moved the volume since. That record is written in one
// write on a thread of its own, so a slow disk never delays the microphone.
#include "platform/audio/OutputVolume.h"
#include "platform/core/CancellationToken.h"
#include "platform/core/Dispatch.h"

#include <chrono>

#include <memory>
#include <optional>

namespace platform::core {
class Defaults;
}

namespace zeduv {

class AudioDucker {
public:
    static constexpr const char* enabledKey = "audioDuckingEnabled";
    static constexpr const char* levelKey = "audioDuckingLevel";
    // The held volume and the level it was lowered to, while ducked.
    static constexpr const char* heldVolumeKey = "audioDuckingHeldVolume";
    static constexpr const char* heldLevelKey = "audioDuckingHeldLevel";
    static constexpr double defaultLevel = 0.2;
    static constexpr double fadeDuration = 0.3;
    static constexpr int fadeSteps = 18;

    // The system's default output and the standard settings store unless given. Registers
    // the defaults of "audioDuckingEnabled" (true) and "audioDuckingLevel" (0.2), and puts
    // back a volume left lowered by an earlier run.
    explicit AudioDucker(std::shared_ptr<platform::audio::OutputVolume> volume = nullptr,
                         platform::core::Defaults* defaults = nullptr);
    // Puts a held volume back at once.
    ~AudioDucker();
    AudioDucker(const AudioDucker&) = delete;
    AudioDucker& operator=(const AudioDucker&) = delete;

    // Lowers the volume to duckLevel with a fade (when ducking is on).
    void duck();
    // Brings the held volume back with a fade.
    void restore();
    // Brings the held volume back at once.
    void restoreImmediately();

    // "audioDuckingLevel" when the store has a value for it, else 0.2.
    float duckLevel() const;
    std::optional<float> originalVolume() const { return originalVolume_; }
    bool isFading() const { return fadeToken_.has_value(); }
    // Waits until the held-volume record has reached the settings store (tests, quit).
    void flushRecord();

    // The volume held by the ducker of this process, readable from any thread: the
    // emergency exit puts it back when the main thread cannot.
    static std::optional<float> heldVolumeOfProcess();

private:
    bool enabled() const;
    std::optional<float> getSystemVolume();
    bool setSystemVolume(float volume);
    void fade(float from, float to, bool releaseAtEnd);
    void tick(int counter, float from, float to, bool releaseAtEnd, platform::core::CancellationToken token);
    void stopFade();
    void hold(float original, float loweredTo);
    void release();
    void recoverFromEarlierRun();
    void writeRecord(std::optional<float> original, std::optional<float> loweredTo);

    std::shared_ptr<platform::audio::OutputVolume> volume_;
    platform::core::Defaults& defaults_;
    std::optional<float> originalVolume_;
    std::optional<platform::core::CancellationToken> fadeToken_;
    std::chrono::steady_clock::time_point fadeStart_;
    std::unique_ptr<platform::core::SerialExecutor> recordWriter_;
    bool saidNoServer_ = false;  // the "ducking is off" line is said once
};

}  // namespace zeduv
