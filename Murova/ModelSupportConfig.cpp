/*
 * Builds, parses, serializes and queries model support tables, where each device family has
 * identifier prefixes, a default model and its supported model names. The constructor can merge
 * the built-in fallback families into a parsed table, then derives knownModels as the ordered
 * union of supported names, a default support offering all of them, and for each family a disabled
 * list of the known names it lacks. fromJsonText and fromJson check the JSON shape field by field
 * and stop at the first error, while toJson writes back only the parsed fields. modelSupport picks
 * the family with the longest identifier prefix of a device, and the Constants and ModelUtilities
 * functions wrap the built-in table and model-name helpers around it.
 */
#include "Murova/ModelSupportConfig.h"

#include "OstrelCore/Logging.h"
#include "platform/hub/HubApi.h"

#include <algorithm>
#include <set>

namespace murova {

using platform::core::Json;
using platform::core::OrderedJson;
using platform::core::unexpected;
using ostrelcore::Logging;

namespace {

// Removes repeats while keeping first-seen order, e.g. [b, a, b] gives [b, a].
std::vector<std::string> orderedUnique(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& n : names) {
        if (seen.insert(n).second) out.push_back(n);
    }
    return out;
}

// ["a", "b"], as the log lines write lists.
std::string listText(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += "\"" + items[i] + "\"";
    }
    return out + "]";
}

// Reads a required array of strings; a missing key, a non-array or any non-string item fails with
// a message naming the key and `where`, and an empty array succeeds.
platform::core::Expected<std::vector<std::string>, std::string> stringArray(const Json& object, const char* key,
                                                                           const char* where) {
    if (!object.contains(key)) return unexpected(std::string("Missing key \"") + key + "\" in " + where);
    const auto& value = object[key];
    if (!value.is_array()) return unexpected(std::string("Key \"") + key + "\" in " + where + " is not an array");
    std::vector<std::string> out;
    for (const auto& item : value) {
        if (!item.is_string()) return unexpected(std::string("Key \"") + key + "\" in " + where + " holds a non-string");
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Reads a required string with the same messages for a missing key or a wrong type.
platform::core::Expected<std::string, std::string> stringValue(const Json& object, const char* key, const char* where) {
    if (!object.contains(key)) return unexpected(std::string("Missing key \"") + key + "\" in " + where);
    if (!object[key].is_string()) return unexpected(std::string("Key \"") + key + "\" in " + where + " is not a string");
    return object[key].get<std::string>();
}

}  // namespace

// The merge happens only when the fallback's name contains repoName as a substring, e.g. repoName
// "murova" matches the built-in name while "other" does not.
ModelSupportConfig::ModelSupportConfig(std::string name, std::string version, std::vector<DeviceSupport> supports,
                                       bool includeFallback)
    : repoName(std::move(name)), repoVersion(std::move(version)), deviceSupports(std::move(supports)) {
    if (includeFallback) {
        const auto& fallback = Constants::fallbackModelSupportConfig();
        if (fallback.repoName.find(repoName) != std::string::npos) {
            deviceSupports = mergeDeviceSupport(deviceSupports, fallback.deviceSupports);
        }
    }
    // Derived fields are computed after any merge, so they reflect the final family list.
    computeDerived();
}

// defaultSupport has no chips or identifiers and is not in deviceSupports, so only modelSupport's
// no-match path returns it; it offers every known name.
void ModelSupportConfig::computeDerived() {
    std::vector<std::string> all;
    for (const auto& d : deviceSupports) all.insert(all.end(), d.models.supported.begin(), d.models.supported.end());
    knownModels = orderedUnique(all);
    defaultSupport = DeviceSupport{std::nullopt, {}, ModelSupport{"openai_whisper-base", knownModels, {}}};
    computeDisabledModels();
}

// Rebuilds each family's disabled list from scratch as the known names it does not support, in
// knownModels order; e.g. known [a, b, c] and supported [b] give disabled [a, c].
void ModelSupportConfig::computeDisabledModels() {
    for (auto& d : deviceSupports) {
        std::set<std::string> supported(d.models.supported.begin(), d.models.supported.end());
        d.models.disabled.clear();
        for (const auto& known : knownModels) {
            if (!supported.count(known)) d.models.disabled.push_back(known);
        }
    }
}

// For each remote family, the first fallback family sharing any identifier with it adds its
// supported names after the remote ones, without repeats, while the remote default, chips and
// identifiers are kept. Fallback families sharing no identifier with any remote family are
// appended after all remote ones.
std::vector<DeviceSupport> mergeDeviceSupport(const std::vector<DeviceSupport>& remote,
                                              const std::vector<DeviceSupport>& fallback) {
    std::vector<DeviceSupport> out;
    std::set<std::string> remoteIdentifiers;
    for (const auto& r : remote) {
        remoteIdentifiers.insert(r.identifiers.begin(), r.identifiers.end());
        const DeviceSupport* match = nullptr;
        for (const auto& f : fallback) {
            for (const auto& id : f.identifiers) {
                if (std::find(r.identifiers.begin(), r.identifiers.end(), id) != r.identifiers.end()) {
                    match = &f;
                    break;
                }
            }
            if (match) break;
        }
        // A remote family sharing no identifier with any fallback family is copied as it is.
        if (!match) {
            out.push_back(r);
            continue;
        }
        std::vector<std::string> supported = r.models.supported;
        supported.insert(supported.end(), match->models.supported.begin(), match->models.supported.end());
        // disabled starts empty; computeDisabledModels fills it after the merge.
        out.push_back(DeviceSupport{r.chips, r.identifiers, ModelSupport{r.models.defaultModel, orderedUnique(supported), {}}});
    }
    // E.g. remote X with ids {p} and fallback F with {p, q} and G with {r} give X with F's names
    // added, then G; F itself is not appended because p is named remotely, even though q is not.
    for (const auto& f : fallback) {
        bool named = std::any_of(f.identifiers.begin(), f.identifiers.end(),
                                 [&](const std::string& id) { return remoteIdentifiers.count(id) > 0; });
        if (!named) out.push_back(f);
    }
    return out;
}

// Requires name, version and a device_support array; each entry needs an identifiers string array
// and a models object holding a default string and a supported string array, while chips is
// optional. The first problem found is returned as text.
platform::core::Expected<ModelSupportConfig, std::string> ModelSupportConfig::fromJson(const Json& json) {
    if (!json.is_object()) return unexpected(std::string("The model support configuration is not a JSON object"));
    auto name = stringValue(json, "name", "the configuration");
    if (!name) return unexpected(name.error());
    auto version = stringValue(json, "version", "the configuration");
    if (!version) return unexpected(version.error());
    if (!json.contains("device_support")) return unexpected(std::string("Missing key \"device_support\" in the configuration"));
    if (!json["device_support"].is_array()) return unexpected(std::string("Key \"device_support\" is not an array"));
    std::vector<DeviceSupport> supports;
    for (const auto& entry : json["device_support"]) {
        if (!entry.is_object()) return unexpected(std::string("A device_support entry is not an object"));
        DeviceSupport d;
        if (entry.contains("chips")) {
            if (!entry["chips"].is_string()) return unexpected(std::string("Key \"chips\" is not a string"));
            d.chips = entry["chips"].get<std::string>();
        }
        auto identifiers = stringArray(entry, "identifiers", "a device_support entry");
        if (!identifiers) return unexpected(identifiers.error());
        d.identifiers = std::move(*identifiers);
        // A models value that is present but not an object gets the same missing-key message.
        if (!entry.contains("models") || !entry["models"].is_object()) {
            return unexpected(std::string("Missing key \"models\" in a device_support entry"));
        }
        auto def = stringValue(entry["models"], "default", "models");
        if (!def) return unexpected(def.error());
        auto supported = stringArray(entry["models"], "supported", "models");
        if (!supported) return unexpected(supported.error());
        d.models = ModelSupport{std::move(*def), std::move(*supported), {}};
        supports.push_back(std::move(d));
    }
    // Parsed tables pass includeFallback true, so a table whose name the fallback's name contains
    // gains the fallback families.
    return ModelSupportConfig(std::move(*name), std::move(*version), std::move(supports), true);
}

platform::core::Expected<ModelSupportConfig, std::string> ModelSupportConfig::fromJsonText(const std::string& text) {
    // Any parse failure gives one generic message, without the parser's position or reason.
    auto json = platform::core::JsonText::parse(text);
    if (!json) return unexpected(std::string("The model support configuration is not valid JSON"));
    return fromJson(*json);
}

// Writes only the parsed fields in a fixed key order, with chips only when set; knownModels,
// defaultSupport and disabled lists are left out because the constructor derives them.
OrderedJson ModelSupportConfig::toJson() const {
    OrderedJson out;
    out["name"] = repoName;
    out["version"] = repoVersion;
    out["device_support"] = OrderedJson::array();
    for (const auto& d : deviceSupports) {
        OrderedJson entry;
        if (d.chips) entry["chips"] = *d.chips;
        entry["identifiers"] = d.identifiers;
        OrderedJson models;
        models["default"] = d.models.defaultModel;
        models["supported"] = d.models.supported;
        entry["models"] = models;
        out["device_support"].push_back(entry);
    }
    return out;
}

// Picks the family whose identifier is the longest prefix of device; e.g. "Ab1" and "Ab14" both
// prefix "Ab14,3" and the longer wins. On a tie the earlier family stays, since only a strictly
// longer match replaces best.
ModelSupport ModelSupportConfig::modelSupport(std::string_view device) const {
    const DeviceSupport* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& d : deviceSupports) {
        for (const auto& id : d.identifiers) {
            if (device.substr(0, id.size()) == id && id.size() > bestLength) {
                best = &d;
                bestLength = id.size();
            }
        }
    }
    if (best) {
        Logging::debug("Matched " + std::string(device) + " to devices: " + listText(best->identifiers));
        return best->models;
    }
    // No prefix matched: an info line is logged on every such call and the default support, which
    // offers every known model, is returned.
    Logging::info("No device support found for " + std::string(device) + ", using default");
    return defaultSupport.models;
}

// Without a config, the built-in fallback table answers.
ModelSupport modelSupport(std::string_view deviceIdentifier, const std::optional<ModelSupportConfig>& config) {
    return (config ? *config : Constants::fallbackModelSupportConfig()).modelSupport(deviceIdentifier);
}

}  // namespace murova

namespace murova::Constants {

std::string defaultRemoteEndpoint() { return platform::hub::HubApi::defaultEndpoint(); }

// Built once through static initialization; includeFallback is false because this is the fallback
// itself.
const ModelSupportConfig& fallbackModelSupportConfig() {
    static const ModelSupportConfig table = [] {
        const std::vector<std::string> l4 = {"openai_whisper-base", "openai_whisper-base.en", "openai_whisper-tiny",
                                             "openai_whisper-tiny.en"};
        const std::vector<std::string> l6 = {"openai_whisper-tiny", "openai_whisper-tiny.en", "openai_whisper-base",
                                             "openai_whisper-base.en", "openai_whisper-small", "openai_whisper-small.en"};
        // with() appends extra names to a copy of l6, so every larger list starts with l6's names.
        auto with = [&](std::vector<std::string> more) {
            std::vector<std::string> out = l6;
            out.insert(out.end(), more.begin(), more.end());
            return out;
        };
        const auto l14 = with({"openai_whisper-large-v2_949MB", "openai_whisper-large-v2_turbo_955MB",
                               "openai_whisper-large-v3_947MB", "openai_whisper-large-v3_turbo_954MB",
                               "distil-whisper_distil-large-v3_594MB", "distil-whisper_distil-large-v3_turbo_600MB",
                               "openai_whisper-large-v3-v20240930_626MB", "openai_whisper-large-v3-v20240930_turbo_632MB"});
        const auto l13 = with({"openai_whisper-large-v2", "openai_whisper-large-v2_949MB", "openai_whisper-large-v3",
                               "openai_whisper-large-v3_947MB", "distil-whisper_distil-large-v3",
                               "distil-whisper_distil-large-v3_594MB", "openai_whisper-large-v3-v20240930_626MB"});
        const auto l22 = with({"openai_whisper-large-v2", "openai_whisper-large-v2_949MB", "openai_whisper-large-v2_turbo",
                               "openai_whisper-large-v2_turbo_955MB", "openai_whisper-large-v3",
                               "openai_whisper-large-v3_947MB", "openai_whisper-large-v3_turbo",
                               "openai_whisper-large-v3_turbo_954MB", "distil-whisper_distil-large-v3",
                               "distil-whisper_distil-large-v3_594MB", "distil-whisper_distil-large-v3_turbo",
                               "distil-whisper_distil-large-v3_turbo_600MB", "openai_whisper-large-v3-v20240930",
                               "openai_whisper-large-v3-v20240930_turbo", "openai_whisper-large-v3-v20240930_626MB",
                               "openai_whisper-large-v3-v20240930_turbo_632MB"});
        auto entry = [](std::string chips, std::vector<std::string> ids, std::string def, std::vector<std::string> supported) {
            return DeviceSupport{std::move(chips), std::move(ids), ModelSupport{std::move(def), std::move(supported), {}}};
        };
        std::vector<DeviceSupport> entries = {
            entry("A12, A13, S9, S10", {"iPhone11", "iPhone12", "iPad12,1", "iPad12,2", "Watch7", "Watch8"},
                  "openai_whisper-tiny", l4),
            entry("A16, A17 Pro, A18", {"iPhone15", "iPhone16", "iPhone17", "iPad15,7", "iPad15,8", "iPad16,1", "iPad16,2"},
                  "openai_whisper-base", l14),
            entry("M1",
                  {"MacBookPro17,1", "MacBookPro18,1", "MacBookPro18,2", "MacBookPro18,3", "MacBookPro18,4",
                   "MacBookAir10,1", "Macmini9,1", "iMac21,1", "iMac21,2", "Mac13", "iPad13,4", "iPad13,5", "iPad13,6",
                   "iPad13,7", "iPad13,8", "iPad13,9", "iPad13,10", "iPad13,11", "iPad13,16", "iPad13,17"},
                  "openai_whisper-large-v3-v20240930_626MB", l13),
            entry("M2, M3, M4",
                  {"Mac14", "Mac15", "Mac16", "iPad14,3", "iPad14,4", "iPad14,5", "iPad14,6", "iPad14,8", "iPad14,9",
                   "iPad14,10", "iPad14,11", "iPad15", "iPad16"},
                  "openai_whisper-large-v3-v20240930", l22),
            entry("A14", {"iPhone13", "iPad13,1", "iPad13,2", "iPad13,18", "iPad13,19"}, "openai_whisper-base", l6),
            entry("A15", {"iPhone14", "iPad14,1", "iPad14,2"}, "openai_whisper-base", l14),
        };
        // computeDerived then makes knownModels the union of these lists in family order, starting
        // with the first family's names.
        return ModelSupportConfig("murova-coreml-fallback", "0.4", std::move(entries), false);
    }();
    return table;
}

const std::vector<std::string>& knownModels() { return fallbackModelSupportConfig().knownModels; }

}  // namespace murova::Constants

namespace murova::ModelUtilities {

ModelSupport modelSupport(std::string_view deviceIdentifier, const std::optional<ModelSupportConfig>& config) {
    return murova::modelSupport(deviceIdentifier, config);
}

// The default and disabled names of the same support modelSupport would give.
std::pair<std::string, std::vector<std::string>> modelSupportDefaultAndDisabled(
    std::string_view deviceIdentifier, const std::optional<ModelSupportConfig>& config) {
    auto support = murova::modelSupport(deviceIdentifier, config);
    return {support.defaultModel, support.disabled};
}

// Chooses by logitsDim first, then, for the first two sizes, by encoderDim; e.g. 51865 with 1024
// gives medium, 51865 with an unlisted width gives base, and 51866 gives largev3 whatever the
// width.
ModelVariant detectVariant(int logitsDim, int encoderDim) {
    auto byWidth = [&](ModelVariant w384, ModelVariant w768, ModelVariant w1024, ModelVariant w1280, ModelVariant other) {
        switch (encoderDim) {
            case 384: return w384;
            case 768: return w768;
            case 1024: return w1024;
            case 1280: return w1280;
            default: return other;
        }
    };
    switch (logitsDim) {
        case 51864:
            return byWidth(ModelVariant::tinyEn, ModelVariant::smallEn, ModelVariant::mediumEn, ModelVariant::baseEn,
                           ModelVariant::baseEn);
        case 51865:
            return byWidth(ModelVariant::tiny, ModelVariant::small, ModelVariant::medium, ModelVariant::largev2,
                           ModelVariant::base);
        case 51866:
            return ModelVariant::largev3;
        // Any other size is logged as an error and answered with base rather than failing.
        default:
            Logging::error("Unrecognized vocabulary size: " + std::to_string(logitsDim) + ", defaulting to base variant");
            return ModelVariant::base;
    }
}

// Keeps a file's first path component when it contains a variant description; descriptions without
// "large" need a "/" after them, so they must end the folder name, while large ones may be
// followed by suffixes.
std::vector<std::string> formatModelFiles(const std::vector<std::string>& files) {
    std::vector<std::string> filters;
    for (auto v : ModelVariants::allCases) {
        std::string d(description(v));
        filters.push_back(d.find("large") != std::string::npos ? d : d + "/");
    }
    std::set<std::string> folders;
    for (const auto& file : files) {
        auto slash = file.find('/');
        // The trailing slash lets the filters anchor on the end of the name; it is removed again
        // before insertion.
        std::string component = (slash == std::string::npos ? file : file.substr(0, slash)) + "/";
        bool kept = std::any_of(filters.begin(), filters.end(),
                                [&](const std::string& f) { return component.find(f) != std::string::npos; });
        if (!kept) continue;
        component.pop_back();
        folders.insert(component);
    }
    // The sort key is the index of the first variant in allCases whose description occurs in the
    // name; a name matching none sorts last.
    auto key = [](const std::string& name) {
        for (std::size_t i = 0; i < ModelVariants::allCases.size(); ++i) {
            if (name.find(description(ModelVariants::allCases[i])) != std::string::npos) return i;
        }
        return ModelVariants::allCases.size();
    };
    std::vector<std::string> out(folders.begin(), folders.end());
    // Orders by that index, then alphabetically; the set has already removed duplicates.
    std::stable_sort(out.begin(), out.end(), [&](const std::string& a, const std::string& b) {
        auto ka = key(a), kb = key(b);
        return ka != kb ? ka < kb : a < b;
    });
    return out;
}

}  // namespace murova::ModelUtilities
