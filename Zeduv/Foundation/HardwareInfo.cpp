/*
 * Finds the processor's name in a /proc/cpuinfo text: the lines are scanned in order for the first
 * one that starts with any of the known keys.
 */
#include "Zeduv/Foundation/HardwareInfo.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Text.h"

#include <sstream>

namespace zeduv::HardwareInfo {

std::string chipNameFromCpuInfo(const std::string& cpuinfo) {
    std::istringstream in(cpuinfo);
    std::string line;
    while (std::getline(in, line)) {
        // x86 names it "model name"; some ARM kernels only give "Hardware" or "Model".
        for (const char* key : {"model name", "Hardware", "Model"}) {
            // The match is a case-sensitive prefix test, and the first line in file order wins,
            // not the first key: a "Hardware" line above a "model name" line is chosen.
            if (line.rfind(key, 0) != 0) continue;
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            // The value is everything after the first colon, trimmed: "model name\t: AMD Ryzen"
            // gives "AMD Ryzen". A matching line without a colon is skipped.
            return platform::core::Text::trimmed(line.substr(colon + 1));
        }
    }
    return {};
}

std::string chipName() {
    auto text = platform::core::readFile("/proc/cpuinfo");
    return text ? chipNameFromCpuInfo(*text) : std::string();
}

}  // namespace zeduv::HardwareInfo
