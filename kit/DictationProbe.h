#pragma once
// Timings of the dictation in progress that arise outside the coordinator's own task (the
// microphone start, the speech gate). Every operation holds the lock; any thread.
#include <mutex>
#include <optional>
#include <string>

namespace kit {

class DictationProbe {
public:
    struct Snapshot {
        std::optional<double> micMs;
        std::optional<double> vadMs;
        std::optional<double> sessionWarmMs;
        std::optional<double> sessionBlockingMs;
        std::optional<std::string> provider;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    // Everything absent, key not up. Called when a dictation starts.
    void reset();
    // The recording was stopped.
    void markKeyUp();
    void noteMic(double ms);
    void noteVAD(double ms);
    // Adds to the blocking time once the key is up, to the warm-up time before.
    void noteSession(double ms);
    void noteProvider(std::optional<std::string> provider);
    // All five values in one locked read.
    Snapshot snapshot() const;

private:
    mutable std::mutex lock_;
    Snapshot values_;
    bool keyIsUp_ = false;
};

}  // namespace kit
