#pragma once
// ASCII-only case mapping for identifiers, locale codes and device names: every other byte,
// UTF-8 included, stays as it is.
#include <string>

namespace zeduv {

std::string asciiLowercased(std::string s);
std::string asciiUppercased(std::string s);

}  // namespace zeduv
