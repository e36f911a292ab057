#pragma once
// The local model catalogue: the Whisper variants Zeduv offers, the older ones it still
// lists when they are on disk, the lookup by name and the model recommended for this
// machine. Constant tables; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kit {

struct ModelInfo {
    std::string name;         // the variant: "base"; the model folder is "openai_whisper-" + name
    std::string displayName;  // shown to the user, not localised: "Base"
    std::string size;         // what a download fetches, shown as is: "~290MB" (approximateSize)

    friend bool operator==(const ModelInfo&, const ModelInfo&) = default;

    // Offered models, in display order: base, medium, large-v3_turbo.
    static const std::vector<ModelInfo>& all();
    // Older models, listed only when on disk: tiny, small.
    static const std::vector<ModelInfo>& retired();
    // The row with exactly this name (offered first, then retired), or none.
    static std::optional<ModelInfo> named(const std::string& name);
    // "base" below 16 GiB of physical memory, "medium" from 16 GiB on.
    static const ModelInfo& recommended();
    static const ModelInfo& recommended(std::uint64_t physicalMemoryBytes);
    // The machine's physical memory in bytes: MemTotal of /proc/meminfo rounded up to whole
    // GiB (the kernel keeps some memory for itself, so a 16 GiB machine reports about 15.5);
    // 0 when it cannot be read.
    static std::uint64_t physicalMemory();
    // The same from a /proc/meminfo text; 0 without a readable MemTotal line.
    static std::uint64_t physicalMemoryFromMemInfo(const std::string& meminfo);
    // A download size as the table writes it, in decimal units: megabytes to two significant
    // figures ("~7MB", "~290MB"), from a gigabyte on with one decimal ("~3.1GB").
    static std::string approximateSize(std::uint64_t bytes);
    // The byte count rounded up to a whole number of GiB.
    static std::uint64_t roundedUpToGiB(std::uint64_t bytes);
};

}  // namespace kit
