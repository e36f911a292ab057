/*
 * Loads a checkpoint's dimensions from config.json in a folder, adds any alignment heads from
 * generation_config.json, and checks the result. readJson reports a missing file as modelNotFound
 * and unparsable text as modelInvalid. readInt accepts only integers from 0 to 2^24. The eight
 * core dimensions are required, while the mel bins and position limits keep their defaults when
 * absent. validate runs last, once every field is set.
 */
#include "platform/ml/WhisperConfig.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Json.h"


namespace platform::ml {

using platform::core::unexpected;

namespace {

MLError invalid(const std::string& message) { return MLError{MLError::Kind::modelInvalid, message}; }

platform::core::Expected<nlohmann::json, MLError> readJson(const std::filesystem::path& file) {
    const auto text = platform::core::readFile(file);
    if (!text) return unexpected(MLError{MLError::Kind::modelNotFound, "Missing " + file.string()});
    auto json = platform::core::JsonText::parse(*text);
    if (!json) return unexpected(invalid("Malformed JSON in " + file.string()));
    return std::move(*json);
}

bool readInt(const nlohmann::json& j, const char* key, int& out) {
    if (!j.contains(key)) return false;
    const auto& v = j[key];
    if (!v.is_number_integer()) return false;
    const auto n = v.get<long long>();
    // 1 << 24 is 16777216, so the cast to int cannot overflow; zero passes here and is rejected
    // later by validate.
    if (n < 0 || n > (1 << 24)) return false;
    out = static_cast<int>(n);
    return true;
}

}  // namespace

platform::core::Expected<WhisperConfig, MLError> WhisperConfig::load(const std::filesystem::path& folder) {
    auto config = readJson(folder / "config.json");
    if (!config) return unexpected(config.error());
    const auto& j = config.value();
    if (!j.is_object()) return unexpected(invalid("config.json is not an object"));
    WhisperConfig c;
    // The && chain stops at the first missing or bad key, leaving later fields at 0, and every
    // such failure gets the same message.
    const bool ok = readInt(j, "d_model", c.dModel) && readInt(j, "encoder_layers", c.encoderLayers) &&
                    readInt(j, "decoder_layers", c.decoderLayers) &&
                    readInt(j, "encoder_attention_heads", c.encoderHeads) &&
                    readInt(j, "decoder_attention_heads", c.decoderHeads) && readInt(j, "encoder_ffn_dim", c.encoderFfn) &&
                    readInt(j, "decoder_ffn_dim", c.decoderFfn) && readInt(j, "vocab_size", c.vocabSize);
    if (!ok) return unexpected(invalid("config.json lacks a Whisper dimension"));
    // When the key is absent, the default of 80 stays; when it is present, it must pass readInt or
    // the load fails.
    if (j.contains("num_mel_bins") && !readInt(j, "num_mel_bins", c.melBins)) return unexpected(invalid("Bad num_mel_bins"));
    if (j.contains("max_source_positions") && !readInt(j, "max_source_positions", c.maxSourcePositions))
        return unexpected(invalid("Bad max_source_positions"));
    if (j.contains("max_target_positions") && !readInt(j, "max_target_positions", c.maxTargetPositions))
        return unexpected(invalid("Bad max_target_positions"));
    // A non-string value never equals "gelu", so it is rejected too.
    if (j.contains("activation_function") && j["activation_function"] != "gelu")
        return unexpected(invalid("Only the gelu activation is supported"));

    const auto generation = folder / "generation_config.json";
    // Without this file, alignmentHeads stays empty; a file that exists but cannot be read or
    // parsed fails the whole load.
    if (std::filesystem::exists(generation)) {
        auto g = readJson(generation);
        if (!g) return unexpected(g.error());
        const auto& gj = g.value();
        // A file of any other shape adds no heads and raises no error.
        if (gj.is_object() && gj.contains("alignment_heads") && gj["alignment_heads"].is_array()) {
            for (const auto& pair : gj["alignment_heads"]) {
                // Entries that are not a pair of integers are skipped, not treated as errors.
                if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() || !pair[1].is_number_integer())
                    continue;
                const auto layer = pair[0].get<long long>();
                const auto head = pair[1].get<long long>();
                // Pairs outside the network name nothing and are left out.
                if (layer >= 0 && layer < c.decoderLayers && head >= 0 && head < c.decoderHeads)
                    c.alignmentHeads.emplace_back(static_cast<int>(layer), static_cast<int>(head));
            }
        }
    }
    // The pairs above are filtered by decoderLayers and decoderHeads before these are checked; a
    // zero count keeps no pairs and then fails here.
    auto valid = c.validate();
    if (!valid) return unexpected(valid.error());
    return c;
}

platform::core::Expected<void, MLError> WhisperConfig::validate() const {
    if (dModel <= 0 || encoderLayers <= 0 || decoderLayers <= 0 || encoderHeads <= 0 || decoderHeads <= 0 ||
        encoderFfn <= 0 || decoderFfn <= 0 || vocabSize <= 0 || melBins <= 0 || maxSourcePositions <= 0 ||
        maxTargetPositions <= 0)
        return unexpected(invalid("config.json has a dimension of 0"));
    // For example, d_model 384 with 6 heads gives 64 channels per head, while 7 heads fails.
    if (dModel % encoderHeads != 0 || dModel % decoderHeads != 0)
        return unexpected(invalid("The attention heads do not divide d_model"));
    if (melBins > 512 || maxSourcePositions > 4096 || maxTargetPositions > 4096 || dModel > 8192)
        return unexpected(invalid("config.json has dimensions out of range"));
    return {};
}

}  // namespace platform::ml
