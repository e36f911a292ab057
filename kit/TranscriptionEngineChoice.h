#pragma once
// The engine the user chose, stored as "local" or "cloud".
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

enum class TranscriptionEngineChoice { local, cloud };

// "local" or "cloud".
std::string_view storedString(TranscriptionEngineChoice choice);
// The choice whose stored string equals the text exactly; nullopt otherwise ("Cloud" too).
std::optional<TranscriptionEngineChoice> parseTranscriptionEngineChoice(std::string_view text);

}  // namespace kit

template <>
struct std::hash<kit::TranscriptionEngineChoice> {
    std::size_t operator()(kit::TranscriptionEngineChoice c) const noexcept {
        return std::hash<std::string_view>{}(kit::storedString(c));
    }
};
