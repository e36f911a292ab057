/*
 * Converts an AI style to and from its JSON object. encode writes every field, with the trailing
 * mode as its case name. decode reads the fields back in the same order and stops at the first key
 * that is missing, mistyped or unknown. It returns an error with code 1 and a message naming that
 * key. The two helpers carry the per-key checks, so decode is a chain of reads that each return
 * early.
 */
#include "kit/AIStyle.h"

namespace kit::AIStyleCoding {

using platform::core::Error;
using platform::core::Json;
using platform::core::unexpected;

namespace {

// The field as a string, or an error naming it.
platform::core::Expected<std::string, Error> text(const Json& object, const char* key) {
    // A missing key and a key of the wrong type give different messages; a null value counts as
    // the wrong type here.
    auto it = object.find(key);
    if (it == object.end()) return unexpected(Error{1, std::string("missing key \"") + key + "\""});
    if (!it->is_string()) return unexpected(Error{1, std::string("\"") + key + "\" is not a string"});
    return it->get<std::string>();
}

platform::core::Expected<bool, Error> flag(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return unexpected(Error{1, std::string("missing key \"") + key + "\""});
    if (!it->is_boolean()) return unexpected(Error{1, std::string("\"") + key + "\" is not a Boolean"});
    return it->get<bool>();
}

}  // namespace

Json encode(const AIStyle& style) {
    Json o = Json::object();
    o["id"] = style.id;
    o["name"] = style.name;
    // An empty optional writes no key at all, which decode reads back as empty.
    if (style.emoji) o["emoji"] = *style.emoji;
    o["prompt"] = style.prompt;
    o["allowRewrite"] = style.allowRewrite;
    o["trailing"] = std::string(toString(style.trailing));
    o["isBuiltIn"] = style.isBuiltIn;
    return o;
}

platform::core::Expected<AIStyle, Error> decode(const Json& object) {
    if (!object.is_object()) return unexpected(Error{1, "a style is not an object"});
    AIStyle style;
    auto id = text(object, "id");
    if (!id) return unexpected(id.error());
    style.id = *id;
    auto name = text(object, "name");
    if (!name) return unexpected(name.error());
    style.name = *name;
    // Unlike every other key, "emoji" may be absent or null, and both leave the optional empty;
    // only a present, non-null value that is not a string fails.
    if (auto e = object.find("emoji"); e != object.end() && !e->is_null()) {
        if (!e->is_string()) return unexpected(Error{1, "\"emoji\" is not a string"});
        style.emoji = e->get<std::string>();
    }
    auto prompt = text(object, "prompt");
    if (!prompt) return unexpected(prompt.error());
    style.prompt = *prompt;
    auto allowRewrite = flag(object, "allowRewrite");
    if (!allowRewrite) return unexpected(allowRewrite.error());
    style.allowRewrite = *allowRewrite;
    auto trailing = text(object, "trailing");
    if (!trailing) return unexpected(trailing.error());
    // The stored text must match a case name exactly, so "Period" or " period" is refused, with
    // the text quoted in the message.
    auto parsed = aiStyleTrailing(*trailing);
    if (!parsed) return unexpected(Error{1, "\"trailing\" has the unknown value \"" + *trailing + "\""});
    style.trailing = *parsed;
    auto builtIn = flag(object, "isBuiltIn");
    if (!builtIn) return unexpected(builtIn.error());
    style.isBuiltIn = *builtIn;
    return style;
}

}  // namespace kit::AIStyleCoding
