#pragma once
// Ordinals spelled in the system's locale (the locale environment, not the interface
// language): "2nd" in English, "2." in German; the plain digits when ICU spells nothing.
#include <string>

namespace kit::LanguageOrdinal {

std::string string(long n);
// The same in a named ICU locale ("en_US", "de_DE").
std::string string(long n, const std::string& locale);

}  // namespace kit::LanguageOrdinal
