#pragma once
// The language of an XKB keyboard layout ("us" English, "ua" Ukrainian, "by" Belarusian, ...),
// as a recogniser code. Layouts may carry a variant ("de+nodeadkeys", "de(nodeadkeys)").
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit::KeyboardLayoutLanguages {

// One input source as GNOME lists it: ("xkb", "de+nodeadkeys"), ("ibus", "mozc-jp").
using InputSource = std::pair<std::string, std::string>;

// The layout's language; nothing for a layout without a known language.
std::optional<std::string> code(std::string_view layout);
// The languages of a comma-separated layout list ("us,de", the X server's rules names), in
// order; layouts without a language are skipped, repeats stay.
std::vector<std::string> fromLayoutList(std::string_view layouts);
// The languages of GNOME's input sources: xkb entries only, in order.
std::vector<std::string> fromInputSources(const std::vector<InputSource>& sources);

}  // namespace kit::KeyboardLayoutLanguages
