#pragma once
// The ids of symbols that are not speech (brackets, music notes, quotes and the like), which
// the recognizer can be told to never write: "( SPEAKING FOREIGN LANGUAGE )", "♪♪♪" and
// "[Music]" are what a model invents over sound that is not speech. Ordinary punctuation
// (commas, full stops, question and exclamation marks) stays allowed.
#include "Murova/WhisperTokenizer.h"

#include <vector>

namespace murova {

// Ascending ids below the special range: every listed symbol that is one token by itself or
// after a space, the first token of each music note, and the spaced hyphen and apostrophe
// (allowed inside words, not at their start).
std::vector<int> nonSpeechTokens(const WhisperTokenizer& tokenizer);

}  // namespace murova
