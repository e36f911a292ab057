/*
 * Gives tinted-at-paint masks for named symbols. The cache key is built from name, size and
 * weight. On a miss, only a name in the registry is loaded: its SVG comes from the bundle's
 * Symbols folder, its stroke width is rewritten for the weight, and GlyphMask renders it. Each
 * result is cached, an empty one too.
 */
#include "Zeduv/Interface/SymbolImage.h"

#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/Interface/GlyphMask.h"

#include <QFile>

#include <map>

namespace zeduv::SymbolImage {
namespace {

// Each registry entry gives this one string as its origin.
constexpr const char* ours = "Zeduv's own drawing";

std::map<std::string, std::shared_ptr<const QImage>>& symbolCache() {
    static std::map<std::string, std::shared_ptr<const QImage>> c;
    return c;
}

}  // namespace

const std::vector<Source>& registry() {
    static const std::vector<Source> r{
        {"accessibility", ours},
        {"arrow.uturn.backward.circle.fill", ours},
        {"checkmark", ours},
        {"chevron.up.chevron.down", ours},
        {"circle.slash", ours},
        {"exclamationmark.circle", ours},
        {"exclamationmark.triangle.fill", ours},
        {"face.smiling", ours},
        {"folder.fill", ours},
        {"gearshape", ours},
        {"icloud", ours},
        {"icloud.slash", ours},
        {"laptopcomputer", ours},
        {"magnifyingglass", ours},
        {"mic.fill", ours},
        {"minus", ours},
        {"pause.fill", ours},
        {"pin.fill", ours},
        {"play.fill", ours},
        {"plus", ours},
        {"speaker.fill", ours},
        {"speaker.wave.2.fill", ours},
        {"star", ours},
        {"star.fill", ours},
        {"stop.fill", ours},
        {"text.alignleft", ours},
        {"trash", ours},
        {"wand.and.stars", ours},
        {"xmark", ours},
    };
    return r;
}

bool isKnown(std::string_view name) {
    for (const auto& s : registry())
        if (name == s.name) return true;
    return false;
}

double strokeWidth(Weight weight) {
    switch (weight) {
    case Weight::light: return 1.5;
    case Weight::regular: return 2.0;
    case Weight::medium: return 2.25;
    case Weight::semibold: return 2.5;
    case Weight::bold: return 2.75;
    }
    // Reached only for a value outside the enum.
    return 2.0;
}

std::shared_ptr<const QImage> image(std::string_view name, double size, Weight weight) {
    const std::string key = std::string(name) + "@" + std::to_string(size) + "#" + std::to_string(static_cast<int>(weight));
    if (auto it = symbolCache().find(key); it != symbolCache().end()) return it->second;
    QImage mask;
    const auto& bundle = ResourceBundle::zeduvResources();
    // An unregistered name or a missing bundle leaves the mask null.
    if (isKnown(name) && bundle) {
        if (auto file = bundle->url(std::string(name), "svg", "Symbols")) {
            QFile f(QString::fromStdString(file->string()));
            if (f.open(QIODevice::ReadOnly)) {
                QByteArray svg = f.readAll();
                // Only attributes written exactly as stroke-width="2" change: bold writes "2.75",
                // and regular writes "2" back unchanged.
                svg.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(strokeWidth(weight)) + "\"");
                mask = GlyphMask::render(svg, size);
            }
        }
    }
    auto result = std::make_shared<const QImage>(std::move(mask));
    // An empty result is cached too, so a failed load is not tried again for the same key.
    symbolCache().emplace(key, result);
    return result;
}

}  // namespace zeduv::SymbolImage
