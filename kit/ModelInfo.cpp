#include "kit/ModelInfo.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace kit {

const std::vector<ModelInfo>& ModelInfo::all() {
    static const std::vector<ModelInfo> rows = {
        // What a download fetches: the checkpoint (float32 for base and medium, float16 for
        // the turbo) and its small companion files.
        {"base", "Base", "~290MB"},
        {"medium", "Medium", "~3.1GB"},
        {"large-v3_turbo", "Large v3 Turbo", "~1.6GB"},
    };
    return rows;
}

const std::vector<ModelInfo>& ModelInfo::retired() {
    static const std::vector<ModelInfo> rows = {
        {"tiny", "Tiny", "~151MB"},
        {"small", "Small", "~967MB"},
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
    constexpr double mb = 1000.0 * 1000.0;
    const double megabytes = static_cast<double>(bytes) / mb;
    if (megabytes < 999.5) return "~" + std::to_string(std::max<long long>(1, std::llround(megabytes))) + "MB";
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
