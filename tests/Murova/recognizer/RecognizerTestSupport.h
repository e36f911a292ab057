#pragma once
// Shared helpers of the recognizer tests: captured log lines and small audio fixtures.
#include "OstrelCore/Logging.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace recognizer_test {

// Collects the shared logger's lines at the given level while alive; restores the logger after.
class LogCapture {
public:
    explicit LogCapture(ostrelcore::LogLevel level = ostrelcore::LogLevel::debug)
        : previousLevel_(ostrelcore::Logging::shared().logLevel()) {
        ostrelcore::Logging::shared().setLogLevel(level);
        ostrelcore::Logging::shared().setLoggingCallback([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() {
        ostrelcore::Logging::shared().setLoggingCallback(std::nullopt);
        ostrelcore::Logging::shared().setLogLevel(previousLevel_);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& text) const {
        auto all = lines();
        return std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    long count(const std::string& text) const {
        auto all = lines();
        return std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

private:
    ostrelcore::LogLevel previousLevel_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

inline std::string speech(const std::string& name) { return std::string(ZEDUV_SHARED_DATA) + "/speech/" + name; }

// A temporary folder removed at the end of the test.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zeduv-recognizer-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes interleaved float frames as a 32-bit float WAV file.
inline void writeWav(const std::filesystem::path& path, const std::vector<float>& interleaved, int rate, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels)));
    sf_close(file);
}

// A sine at 440 Hz, `seconds` long.
inline std::vector<float> tone(double seconds, int rate, float amplitude) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
    }
    return samples;
}

}  // namespace recognizer_test
