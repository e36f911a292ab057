#pragma once
// The recognizer's fixed values. A namespace so that the model catalogue can add its own
// entries beside these.
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace murova::Constants {

// Language name (lower case) -> Whisper language code: 112 names for 100 codes.
const std::map<std::string, std::string>& languages();
// The 100 distinct codes of `languages()`.
const std::set<std::string>& languageCodes();

inline constexpr std::string_view defaultLanguageCode = "en";
// Trimmed from both ends of a special token's text ("<|de|>" -> "de").
inline constexpr std::string_view specialTokenCharacters = "<|>";
inline constexpr int maxTokenContext = 224;
// 30 s at 16000 Hz.
inline constexpr int defaultWindowSamples = 480000;
// 30 s at 44100 Hz.
inline constexpr int defaultAudioReadFrameSize = 1323000;
// Merged into the following word when word timings are aligned.
inline constexpr std::string_view defaultPrependPunctuations = "\"'\u201C\u00A1\u00BF([{-";
// Merged into the preceding word.
inline constexpr std::string_view defaultAppendPunctuations =
    "\"'.\u3002,\uFF0C!\uFF01?\uFF1F:\uFF1A\u201D)]}\u3001";

}  // namespace murova::Constants

namespace murova {

// The text without the special-token characters at either end.
std::string trimmingSpecialTokenCharacters(std::string_view text);

}  // namespace murova
