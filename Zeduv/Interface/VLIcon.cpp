/*
 * Maps each Name to its raw text through one table and looks for the matching SVG in the resource
 * bundle. The file is rendered once per name and size into a mask and shared from a process-wide
 * cache keyed by cacheKey. A failed load is never cached, so each later request tries the file
 * again and logs again.
 */
#include "Zeduv/Interface/VLIcon.h"

#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/Interface/GlyphMask.h"
#include "platform/core/Logging.h"

#include <QFile>

#include <cmath>
#include <map>
#include <sstream>

namespace zeduv::VLIcon {
namespace {

struct Entry {
    Name name;
    const char* raw;
};

// The only source of names and raw values: rawValue, fromRawValue and allNames all walk it, and
// allNames keeps its order.
constexpr Entry entries[] = {
    {Name::audioToggle, "vl.audio-toggle"},     {Name::retranscribe, "vl.retranscribe"},
    {Name::restyle, "vl.restyle"},              {Name::capsuleStyle, "vl.capsule-style"},
    {Name::capsuleSettings, "vl.capsule-settings"}, {Name::capsuleAdd, "vl.capsule-add"},
    {Name::capsuleModel, "vl.capsule-model"},   {Name::capsuleLanguage, "vl.capsule-language"},
};

std::map<std::string, std::shared_ptr<const QImage>>& iconCache() {
    // Entries are never removed, so every image once fetched stays alive for the life of the
    // process.
    static std::map<std::string, std::shared_ptr<const QImage>> c;
    return c;
}

}  // namespace

const char* rawValue(Name name) {
    for (const auto& e : entries)
        if (e.name == name) return e.raw;
    return "";
}

std::optional<Name> fromRawValue(std::string_view raw) {
    for (const auto& e : entries)
        if (raw == e.raw) return e.name;
    return std::nullopt;
}

const std::vector<Name>& allNames() {
    static const std::vector<Name> names = [] {
        std::vector<Name> n;
        for (const auto& e : entries) n.push_back(e.name);
        return n;
    }();
    return names;
}

std::string cacheKey(Name name, double pointSize) {
    std::ostringstream out;
    // The classic locale keeps the decimal point a dot whatever the user's locale, so the same
    // size always yields the same key.
    out.imbue(std::locale::classic());
    out << rawValue(name) << "@";
    // Whole sizes print fixed with one decimal (19 → "19.0"); other sizes use up to 15 significant
    // digits, so 13.5 prints as "13.5" with no trailing zeros.
    if (pointSize == std::floor(pointSize)) {
        out.setf(std::ios::fixed);
        out.precision(1);
    } else {
        out.precision(15);
    }
    out << pointSize;
    return out.str();
}

std::shared_ptr<const QImage> glyph(Name name, double pointSize) {
    const std::string key = cacheKey(name, pointSize);
    // A hit returns the stored pointer, so repeated requests for one name and size share one
    // image.
    if (auto it = iconCache().find(key); it != iconCache().end()) return it->second;
    const std::string raw = rawValue(name);
    std::optional<std::filesystem::path> file;
    if (const auto& bundle = ResourceBundle::zeduvResources()) {
        file = bundle->url(raw, "svg", "Icons");
        // A file in "Icons" wins over a file of the same name at the bundle's top level.
        if (!file) file = bundle->url(raw, "svg", ".");
    }
    QImage mask;
    if (file) {
        QFile f(QString::fromStdString(file->string()));
        if (f.open(QIODevice::ReadOnly)) mask = GlyphMask::render(f.readAll(), pointSize);
    }
    // A missing bundle, a missing or unopenable file, and a render that gives a null image all end
    // here, uncached.
    if (mask.isNull()) {
        platform::core::Log::event(platform::core::Emoji::warning, "VLIcon: missing glyph " + raw + ".svg");
        return nullptr;
    }
    auto image = std::make_shared<const QImage>(std::move(mask));
    // Only successful masks are stored.
    iconCache().emplace(key, image);
    return image;
}

}  // namespace zeduv::VLIcon
