#pragma once
// The kit's own glyphs: square SVG files in the resource bundle ("Icons" first, then the top
// level) named by their raw value, loaded as untinted masks per size and kept for the life of
// the process. Views fetch a glyph when they are configured and tint it when they paint.
#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeduv::VLIcon {

enum class Name { audioToggle, retranscribe, restyle, capsuleStyle, capsuleSettings, capsuleAdd, capsuleModel, capsuleLanguage };

const char* rawValue(Name name);
// The name whose raw value equals the text exactly.
std::optional<Name> fromRawValue(std::string_view raw);
const std::vector<Name>& allNames();

// The glyph's mask at `pointSize` logical pixels; the same object for the same name and size.
// nullptr (and "⚠️ VLIcon: missing glyph <raw>.svg" on each request) when the file is missing
// or unreadable.
std::shared_ptr<const QImage> glyph(Name name, double pointSize);
// "<raw>@<size>", the size with at least one decimal: 19 → "19.0", 13.5 → "13.5".
std::string cacheKey(Name name, double pointSize);

}  // namespace zeduv::VLIcon
