/*
 * Creates the built-in All folder, writes a folder as a JSON object and reads one back, repairing
 * an out-of-range hue on read.
 */
#include "kit/Folder.h"

#include "kit/HistoryJson.h"
#include "platform/core/Uuid.h"

#include <cmath>

namespace kit {

using platform::core::Error;
using platform::core::Expected;
using platform::core::unexpected;

Folder Folder::makeAllFolder(bool isDefault) {
    return Folder{platform::core::Uuid::make(), "All", allFolderHue, 0, true, isDefault};
}

void Folder::appendJson(std::string& out) const {
    HistoryJson::ObjectWriter w(out);
    // Keys are written in alphabetical order.
    w.number("hue", hue, allFolderHue);
    w.string("id", id);
    w.boolean("isAllFolder", isAllFolder);
    w.boolean("isDefault", isDefault);
    w.string("name", name);
    w.integer("order", order);
}

std::string Folder::json() const {
    std::string out;
    appendJson(out);
    return out;
}

Expected<Folder, Error> Folder::fromJson(const platform::core::Json& o) {
    using namespace HistoryJson;
    if (!o.is_object()) return unexpected(Error{0, "a folder is not an object"});
    auto id = optionalUuid(o, "id");
    if (!id) return unexpected(id.error());
    auto name = optionalString(o, "name");
    if (!name) return unexpected(name.error());
    auto hue = optionalDouble(o, "hue");
    if (!hue) return unexpected(hue.error());
    auto order = optionalInt64(o, "order");
    if (!order) return unexpected(order.error());
    auto all = optionalBool(o, "isAllFolder");
    if (!all) return unexpected(all.error());
    auto def = optionalBool(o, "isDefault");
    if (!def) return unexpected(def.error());
    // Type errors are checked for all six keys before any missing key is reported, so a wrongly
    // typed later field is reported ahead of an absent earlier one.
    if (!*id) return unexpected(missing("id"));
    if (!*name) return unexpected(missing("name"));
    if (!*hue) return unexpected(missing("hue"));
    if (!*order) return unexpected(missing("order"));
    if (!*all) return unexpected(missing("isAllFolder"));
    if (!*def) return unexpected(missing("isDefault"));
    double h = **hue;
    // Examples: 725 becomes 5, 360 becomes 0, NaN becomes -1, -5 becomes -1; -2 (rainbow) and -1.5
    // stay as they are.
    if (!std::isfinite(h)) h = allFolderHue;
    else if (h >= 360) h = std::fmod(h, 360.0);
    else if (h < rainbowHue) h = allFolderHue;
    // Moves out of the parsed optionals, which are not used afterwards.
    return Folder{std::move(**id), std::move(**name), h, **order, **all, **def};
}

}  // namespace kit
