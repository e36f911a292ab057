#pragma once
// How the channels of an audio file become the one channel the models hear.
#include "Murova/JsonCoding.h"

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

namespace murova {

struct AudioInputConfig {
    class ChannelMode {
    public:
        // Take that one channel (channel 0 when it does not exist).
        struct SpecificChannel {
            int channel = 0;
            bool operator==(const SpecificChannel&) const = default;
        };
        // Sum the listed channels (all of them with no list or an empty one), rescaled so
        // that the mix peaks where its loudest channel did.
        struct SumChannels {
            std::optional<std::vector<int>> channels;
            bool operator==(const SumChannels&) const = default;
        };

        ChannelMode() : value_(SumChannels{}) {}
        static ChannelMode specificChannel(int channel) { return ChannelMode(SpecificChannel{channel}); }
        static ChannelMode sumChannels(std::optional<std::vector<int>> channels = std::nullopt) {
            return ChannelMode(SumChannels{std::move(channels)});
        }

        const SpecificChannel* asSpecificChannel() const { return std::get_if<SpecificChannel>(&value_); }
        const SumChannels* asSumChannels() const { return std::get_if<SumChannels>(&value_); }

        bool operator==(const ChannelMode&) const = default;
        std::size_t hash() const;

    private:
        explicit ChannelMode(std::variant<SpecificChannel, SumChannels> value) : value_(std::move(value)) {}
        std::variant<SpecificChannel, SumChannels> value_;
    };

    ChannelMode channelMode;
    bool operator==(const AudioInputConfig&) const = default;
};

using ChannelMode = AudioInputConfig::ChannelMode;

// {"specificChannel":{"_0":1}}, {"sumChannels":{"_0":[0,1]}}, {"sumChannels":{}} without a
// list. Decoding wants exactly one key ("Invalid number of keys found, expected one.").
void to_json(Json& json, const ChannelMode& mode);
void from_json(const Json& json, ChannelMode& mode);
// {"channelMode": ...}
void to_json(Json& json, const AudioInputConfig& config);
void from_json(const Json& json, AudioInputConfig& config);

}  // namespace murova

template <>
struct std::hash<murova::ChannelMode> {
    std::size_t operator()(const murova::ChannelMode& mode) const noexcept { return mode.hash(); }
};
