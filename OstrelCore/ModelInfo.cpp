/*
 * Builds the text forms, on-disk path and name checks for a model entry. The download pattern
 * fills a missing version or variant with a "*" wildcard, while the description and the model path
 * leave that level out. findBaseFolder walks a path upward, looking for the model's name.
 */
#include "OstrelCore/ModelInfo.h"

namespace ostrelcore {

namespace fs = std::filesystem;

std::string_view computeUnitName(ComputeUnits units) {
    switch (units) {
        case ComputeUnits::cpuOnly: return "cpuOnly";
        case ComputeUnits::cpuAndGPU: return "cpuAndGPU";
        case ComputeUnits::all: return "all";
        case ComputeUnits::cpuAndNeuralEngine: return "cpuAndNeuralEngine";
    }
    return "unknown";
}

std::string ModelInfo::downloadPattern() const {
    return name + "/" + version.value_or("*") + "/" + variant.value_or("*") + "/*";
}

std::string ModelInfo::description() const {
    std::string out = name;
    // The loop visits the two optionals by address, in order, version then variant. Example: name
    // "m" with only variant "v" gives "m/v".
    for (const auto* level : {&version, &variant}) {
        if (*level) out += "/" + **level;
    }
    return out;
}

std::string ModelInfo::debugDescription() const {
    return "ModelInfo(name: " + name + ", version: " + version.value_or("nil") + ", variant: " +
           variant.value_or("nil") + ", computeUnit: " + std::string(computeUnitName(computeUnits)) + ")";
}

fs::path ModelInfo::modelURL(const fs::path& baseURL) const {
    fs::path out = baseURL / name;
    if (version) out /= *version;
    if (variant) out /= *variant;
    return out;
}

std::optional<fs::path> ModelInfo::findBaseFolder(const fs::path& in) const {
    fs::path current = in;
    while (true) {
        // The walk stops when fewer than two components remain, so a one-component path gives none
        // even if it equals the name. Example: "/a/m/x" with name "m" moves to "/a/m", matches,
        // and gives "/a".
        if (std::distance(current.begin(), current.end()) < 2) return std::nullopt;
        if (current.filename() == name) return current.parent_path();
        current = current.parent_path();
    }
}

bool ModelInfo::isPlainName(std::string_view text) {
    // The check reads each byte as unsigned, so bytes 0x80 and above pass. Bytes 0x00–0x1f and
    // 0x7f, both slash kinds, and the glob characters "*", "?", "[", "]" fail.
    if (text.empty() || text == "." || text == "..") return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '*' || c == '?' || c == '[' || c == ']') return false;
    }
    return true;
}

bool ModelInfo::hasPlainNames() const {
    // A version or variant that is absent counts as plain, so only a present but bad level fails.
    return isPlainName(name) && (!version || isPlainName(*version)) && (!variant || isPlainName(*variant));
}

}  // namespace ostrelcore
