#pragma once
// One record of the timing log: when, how long the audio was, which engine, and how long
// each stage took. Encodes itself as one compact JSON line with sorted keys; absent
// optional fields are left out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

struct DictationTiming {
    std::int64_t at = 0;   // whole seconds since 1970
    double audio = 0;      // seconds of recording
    std::string engine;    // EngineAttribution::logName()
    std::optional<std::string> provider;
    std::string language;  // the language code used
    std::int64_t words = 0;
    std::optional<double> micMs;
    std::optional<double> vadMs;
    std::optional<double> sessionWarmMs;
    std::optional<double> sessionBlockingMs;
    double transcribeMs = 0;
    std::optional<double> styleMs;  // present when a rewrite was attempted
    double totalMs = 0;

    friend bool operator==(const DictationTiming&, const DictationTiming&) = default;

    // The JSON line (without its line feed); nullopt when a duration is not finite.
    std::optional<std::string> line() const;
    // Reads a line written by line(); nullopt when it does not decode.
    static std::optional<DictationTiming> decode(std::string_view line);
    // Pieces of the text separated by whitespace, empty pieces not counted.
    static std::int64_t wordCount(std::string_view text);
};

}  // namespace kit
