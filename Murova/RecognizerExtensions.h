#pragma once
// Small text and list helpers the recognizer module offers.
#include "Murova/TranscriptionSegment.h"

#include <string>
#include <vector>

namespace murova {

// A comparison form of a text: lower case, "-" as a space, punctuation removed, runs of
// spaces as one, trimmed.
std::string normalized(const std::string& text);

// Whether some segment starts exactly when the given one does (nothing else is compared).
bool contains(const std::vector<TranscriptionSegment>& segments, const TranscriptionSegment& segment);

// An absolute path: "~" expanded, relative paths taken from the current directory.
std::string resolveAbsolutePath(const std::string& path);

}  // namespace murova
