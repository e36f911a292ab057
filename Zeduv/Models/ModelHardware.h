#pragma once
// The machine facts behind the model recommendation: the physical memory (whole GiB, see
// kit::ModelInfo::physicalMemory) and the processor's name. Read from the system by default;
// tests give their own.
#include "kit/ModelInfo.h"

#include <cstdint>
#include <string>

namespace zeduv {

struct ModelHardware {
    std::uint64_t physicalMemory = 0;
    std::string chipName;

    static ModelHardware current();

    const kit::ModelInfo& recommended() const { return kit::ModelInfo::recommended(physicalMemory); }
    // "model.hardwareHint" with the chip name, the memory in whole GiB (bytes >> 30) and the
    // recommended model's English name.
    std::string hintText() const;
};

}  // namespace zeduv
