/*
 * Case-maps strings byte by byte with the C library's tolower and toupper.
 */
#include "Zeduv/Foundation/AsciiCase.h"

#include <algorithm>
#include <cctype>

namespace zeduv {

std::string asciiLowercased(std::string s) {
    // Each byte is passed as unsigned char, so bytes of 128 and above are valid input to tolower.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string asciiUppercased(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

}  // namespace zeduv
