/*
 * Hashes a channel mode and codes channel modes and input configs as JSON. A mode is encoded as an
 * object with one key that names the case and holds a payload whose value sits under "_0".
 * Decoding requires an object with exactly one key and dispatches on it, so unknown keys and extra
 * keys both fail.
 */
#include "Murova/AudioInputConfig.h"

#include <functional>

namespace murova {

using namespace coding;

std::size_t AudioInputConfig::ChannelMode::hash() const {
    // The variant index seeds the hash, so the two cases hash apart even when their numbers agree.
    std::size_t seed = value_.index();
    auto combine = [&seed](std::size_t v) { seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    if (const auto* specific = asSpecificChannel()) {
        combine(std::hash<int>{}(specific->channel));
    } else if (const auto* sum = asSumChannels()) {
        // Whether a list is present is mixed in, so no list and an empty list hash differently, as
        // they also compare unequal.
        combine(sum->channels.has_value());
        if (sum->channels) {
            for (int c : *sum->channels) combine(std::hash<int>{}(c));
        }
    }
    return seed;
}

void to_json(Json& json, const ChannelMode& mode) {
    json = Json::object();
    Json payload = Json::object();
    if (const auto* specific = mode.asSpecificChannel()) {
        payload["_0"] = specific->channel;
        json["specificChannel"] = payload;
    } else if (const auto* sum = mode.asSumChannels()) {
        // No list leaves "_0" out, giving {"sumChannels":{}}; an empty list writes "_0":[].
        if (sum->channels) payload["_0"] = *sum->channels;
        json["sumChannels"] = payload;
    }
}

void from_json(const Json& json, ChannelMode& mode) {
    requireObject(json, "Dictionary");
    // The error is typeMismatch with an empty key.
    if (json.size() != 1) fail(CodingError::Kind::typeMismatch, "", "Invalid number of keys found, expected one.");
    const std::string key = json.begin().key();
    const Json& payload = json.begin().value();
    if (key == "specificChannel") {
        mode = within(key, [&] {
            requireObject(payload, "Dictionary");
            return ChannelMode::specificChannel(toInt(member(payload, "_0"), "_0"));
        });
    } else if (key == "sumChannels") {
        mode = within(key, [&] {
            requireObject(payload, "Dictionary");
            const Json* list = optionalMember(payload, "_0");
            // A missing "_0" decodes to no list rather than to an empty one.
            if (!list) return ChannelMode::sumChannels();
            return ChannelMode::sumChannels(toIntList(*list, "_0"));
        });
    } else {
        // An unknown key fails as dataCorrupted and names the key.
        fail(CodingError::Kind::dataCorrupted, key, "Cannot initialize ChannelMode from invalid key " + key);
    }
}

void to_json(Json& json, const AudioInputConfig& config) {
    json = Json::object();
    Json mode;
    to_json(mode, config.channelMode);
    json["channelMode"] = mode;
}

void from_json(const Json& json, AudioInputConfig& config) {
    requireObject(json, "Dictionary");
    config.channelMode = within("channelMode", [&] {
        ChannelMode mode;
        // The member "channelMode" is required.
        from_json(member(json, "channelMode"), mode);
        return mode;
    });
}

}  // namespace murova
