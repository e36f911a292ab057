#pragma once
#include <string>

namespace zeduv::HardwareInfo {
// The processor's brand name ("AMD Ryzen 7 5800X 8-Core Processor"), from /proc/cpuinfo;
// empty when the system reports none. Any thread.
std::string chipName();
// The brand name in a /proc/cpuinfo text (tests).
std::string chipNameFromCpuInfo(const std::string& cpuinfo);
}  // namespace zeduv::HardwareInfo
