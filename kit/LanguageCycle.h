#pragma once
// The stops that the language hot key and the capsule's language button step through:
// the favourites in order (each once, "auto" left out), led by the current language when
// it is "auto" or no favourite.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class LanguageCycle {
public:
    // The automatic-detection code; never a favourite, no table entry.
    static constexpr std::string_view autoCode = "auto";

    // What the capsule shows: the upper-cased code, or the globe for automatic detection.
    struct Label {
        enum class Kind { code, globe };
        Kind kind = Kind::globe;
        std::string code;  // upper-cased; empty for the globe
        static Label globe() { return {}; }
        static Label ofCode(std::string upper) { return {Kind::code, std::move(upper)}; }
        friend bool operator==(const Label&, const Label&) = default;
    };

    LanguageCycle(const std::vector<std::string>& favorites, std::string current);

    const std::vector<std::string>& stops() const { return stops_; }
    const std::string& current() const { return current_; }
    // The stop after the current one (wrapping); nothing with fewer than two stops.
    std::optional<std::string> next() const;
    Label label() const;

    friend bool operator==(const LanguageCycle&, const LanguageCycle&) = default;

private:
    std::vector<std::string> stops_;
    std::string current_;
};

}  // namespace kit
