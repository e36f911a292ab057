/*
 * Reads this machine's memory and chip name, and builds the hint from the chip, the memory in
 * whole GiB and the recommended model's name.
 */
#include "Zeduv/Models/ModelHardware.h"

#include "Zeduv/Foundation/HardwareInfo.h"
#include "Zeduv/Foundation/L.h"

namespace zeduv {

ModelHardware ModelHardware::current() {
    return {kit::ModelInfo::physicalMemory(), HardwareInfo::chipName()};
}

std::string ModelHardware::hintText() const {
    return formatText(L("model.hardwareHint"),
                      {chipName, std::to_string(physicalMemory >> 30), recommended().displayName});
}

}  // namespace zeduv
