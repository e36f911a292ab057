#pragma once
// A byte count as a file size for people, in decimal (SI) units as file managers show it:
// "Zero KB", "1 byte", "512 bytes", "2 KB", "145.3 MB", "1.46 GB". Kilobytes are whole,
// megabytes carry up to one decimal, larger units up to two; trailing zeros are dropped and
// the decimal separator is always ".". Pure; any thread.
#include <cstdint>
#include <string>

namespace kit {

std::string fileSizeText(std::uint64_t bytes);

}  // namespace kit
