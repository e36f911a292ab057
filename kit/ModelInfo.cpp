#include "kit/ModelInfo.h"

#include "kit/WhisperShape.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace kit {

namespace {

// What downloading a model fetches: its variant's model.safetensors from the openai/whisper-*
// repository and four companions (config.json, generation_config.json, tokenizer.json,
// tokenizer_config.json); see platform/hub/WhisperModelRepository. The hub cannot be asked
// from here, so the checkpoint's size is worked out from the model's shape: its weights times
// the bytes per weight of the format the repository publishes: float32 for tiny, base, small
// and medium (torch_dtype "float32" in their config.json), binary16 for the turbo. Base comes
// to 290,375,680 bytes of tensors. The companions are openai/whisper-base's, 2,768,939 bytes
// (tokenizer.json alone is 2.48 MB); the other variants' differ by a few kilobytes, and the
// safetensors header adds a few tens more, which the rounding to two figures hides. A
// download that has started keeps the hub's own listing, which then gives the figure
// (TranscriptionService::downloadSizeText).
constexpr std::uint64_t float32 = 4;
constexpr std::uint64_t binary16 = 2;
constexpr std::uint64_t companionBytes = 1983 + 3807 + 2480466 + 282683;

ModelInfo row(std::string name, std::string displayName, const WhisperShape& shape, std::uint64_t bytesPerWeight) {
    const std::uint64_t bytes = shape.checkpointBytes(bytesPerWeight) + companionBytes;
    return {std::move(name), std::move(displayName), ModelInfo::approximateSize(bytes)};
}

// Mel bins, width, feed-forward width, encoder and decoder layers, vocabulary.
constexpr WhisperShape tiny{80, 384, 1536, 4, 4, 51865};
constexpr WhisperShape base{80, 512, 2048, 6, 6, 51865};
constexpr WhisperShape small{80, 768, 3072, 12, 12, 51865};
constexpr WhisperShape medium{80, 1024, 4096, 24, 24, 51865};
constexpr WhisperShape largeV3Turbo{128, 1280, 5120, 32, 4, 51866};

}  // namespace

const std::vector<ModelInfo>& ModelInfo::all() {
    static const std::vector<ModelInfo> rows = {
        row("base", "Base", base, float32),                               // ~290MB
        row("medium", "Medium", medium, float32),                         // ~3.1GB
        row("large-v3_turbo", "Large v3 Turbo", largeV3Turbo, binary16),  // ~1.6GB
    };
    return rows;
}

const std::vector<ModelInfo>& ModelInfo::retired() {
    static const std::vector<ModelInfo> rows = {
        row("tiny", "Tiny", tiny, float32),     // ~150MB
        row("small", "Small", small, float32),  // ~970MB
    };
    return rows;
}

std::optional<ModelInfo> ModelInfo::named(const std::string& name) {
    for (const auto* list : {&all(), &retired()}) {
        for (const auto& row : *list) {
            if (row.name == name) return row;
        }
    }
    return std::nullopt;
}

std::string ModelInfo::approximateSize(std::uint64_t bytes) {
    const double megabytes = static_cast<double>(bytes) / 1e6;
    if (megabytes < 9.5) return "~" + std::to_string(std::max<long long>(1, std::llround(megabytes))) + "MB";
    // Two significant figures: a checkpoint's own size and the few megabytes of tokenizer files
    // beside it give the same figure, whether worked out or summed from the hub's listing.
    if (megabytes < 995.0) return "~" + std::to_string(std::llround(megabytes / 10.0) * 10) + "MB";
    const long long tenths = std::llround(megabytes / 100.0);
    return "~" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "GB";
}

const ModelInfo& ModelInfo::recommended(std::uint64_t physicalMemoryBytes) {
    constexpr std::uint64_t sixteenGiB = 17179869184ULL;
    return physicalMemoryBytes < sixteenGiB ? all()[0] : all()[1];
}

const ModelInfo& ModelInfo::recommended() { return recommended(physicalMemory()); }

std::uint64_t ModelInfo::roundedUpToGiB(std::uint64_t bytes) {
    constexpr std::uint64_t gib = 1ULL << 30;
    return (bytes + gib - 1) / gib * gib;
}

std::uint64_t ModelInfo::physicalMemoryFromMemInfo(const std::string& meminfo) {
    std::istringstream lines(meminfo);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("MemTotal:", 0) != 0) continue;
        std::istringstream fields(line.substr(9));
        std::uint64_t value = 0;
        std::string unit;
        if (!(fields >> value)) return 0;
        fields >> unit;
        const std::uint64_t bytes = unit == "kB" ? value * 1024 : value;
        return roundedUpToGiB(bytes);
    }
    return 0;
}

std::uint64_t ModelInfo::physicalMemory() {
    std::ifstream file("/proc/meminfo");
    if (!file) return 0;
    std::ostringstream text;
    text << file.rdbuf();
    return physicalMemoryFromMemInfo(text.str());
}

}  // namespace kit
