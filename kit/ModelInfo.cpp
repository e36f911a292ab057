#include "kit/ModelInfo.h"

#include <unistd.h>

namespace kit {

const std::vector<ModelInfo>& ModelInfo::all() {
    static const std::vector<ModelInfo> rows = {
        {"base", "Base", "~140MB"},
        {"medium", "Medium", "~1.4GB"},
        {"large-v3_turbo", "Large v3 Turbo", "~3GB"},
    };
    return rows;
}

const std::vector<ModelInfo>& ModelInfo::retired() {
    static const std::vector<ModelInfo> rows = {
        {"tiny", "Tiny", "~73MB"},
        {"small", "Small", "~464MB"},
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

const ModelInfo& ModelInfo::recommended(std::uint64_t physicalMemoryBytes) {
    constexpr std::uint64_t sixteenGiB = 17179869184ULL;
    return physicalMemoryBytes < sixteenGiB ? all()[0] : all()[1];
}

const ModelInfo& ModelInfo::recommended() { return recommended(physicalMemory()); }

std::uint64_t ModelInfo::physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace kit
