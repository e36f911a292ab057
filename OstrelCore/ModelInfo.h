#pragma once
// One model in a hub repository, laid out as <name>/<version>/<variant>/ (absent levels
// left out on disk, "*" in the download pattern).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrelcore {

// The hardware a model is meant for. Carried along; this runtime computes on the CPU.
enum class ComputeUnits { cpuOnly, cpuAndGPU, all, cpuAndNeuralEngine };

// "cpuOnly", "cpuAndGPU", "all", "cpuAndNeuralEngine", "unknown" for any other value.
std::string_view computeUnitName(ComputeUnits units);

struct ModelInfo {
    std::optional<std::string> version;
    std::optional<std::string> variant;
    std::string name;
    ComputeUnits computeUnits = ComputeUnits::cpuAndNeuralEngine;

    // name/(version or *)/(variant or *)/*
    std::string downloadPattern() const;
    // The present ones of name, version and variant joined with "/".
    std::string description() const;
    // "ModelInfo(name: m, version: nil, variant: v, computeUnit: cpuAndNeuralEngine)".
    std::string debugDescription() const;
    // baseURL/name[/version][/variant].
    std::filesystem::path modelURL(const std::filesystem::path& baseURL) const;
    // Walks up from the location to the component equal to `name` and gives the folder
    // holding it; none when there is no such component.
    std::optional<std::filesystem::path> findBaseFolder(const std::filesystem::path& in) const;

    // Whether name, version and variant are plain folder names: not empty, not "." or "..",
    // no "/", "\\", control character or glob character. Anything else could point the
    // lookup outside the repository or widen the download pattern.
    bool hasPlainNames() const;
    static bool isPlainName(std::string_view name);

    bool operator==(const ModelInfo&) const = default;
};

}  // namespace ostrelcore
