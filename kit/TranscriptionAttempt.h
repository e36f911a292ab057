#pragma once
// The result of one side of a cloud/local race.
#include <string>

namespace kit {

struct TranscriptionAttempt {
    enum class Kind { cloud, local, failed };
    Kind kind = Kind::failed;
    std::string text;  // empty for failed

    static TranscriptionAttempt cloud(std::string text) { return {Kind::cloud, std::move(text)}; }
    static TranscriptionAttempt local(std::string text) { return {Kind::local, std::move(text)}; }
    static TranscriptionAttempt failed() { return {Kind::failed, {}}; }
    friend bool operator==(const TranscriptionAttempt&, const TranscriptionAttempt&) = default;
};

}  // namespace kit
