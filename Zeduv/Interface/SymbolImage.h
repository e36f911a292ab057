#pragma once
// The system symbols the interface names ("plus", "chevron.up.chevron.down",
// "arrow.uturn.backward.circle.fill" …) mapped through one registry to SVG files in the
// bundle's "Symbols" folder, drawn as untinted masks and tinted at paint. The weight is the
// stroke width. resources/Symbols.md lists where each drawing comes from and its licence.
#include <QImage>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zeduv::SymbolImage {

enum class Weight { light, regular, medium, semibold, bold };

struct Source {
    const char* name;    // the symbol's name
    const char* origin;  // where its drawing comes from
};
const std::vector<Source>& registry();
bool isKnown(std::string_view name);

// The symbol's mask at `size` logical pixels, cached per name, size and weight; never
// nullptr: an unknown name (or an unreadable file) gives an empty image.
std::shared_ptr<const QImage> image(std::string_view name, double size, Weight weight = Weight::regular);

// The stroke width, in the drawings' 24-unit box, of a weight.
double strokeWidth(Weight weight);

}  // namespace zeduv::SymbolImage
