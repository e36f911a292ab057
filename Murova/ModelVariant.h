#pragma once
// The Whisper model sizes, and the rule that tells a loaded model's size from its
// vocabulary size and encoder width.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace murova {

enum class ModelVariant { tiny, tinyEn, base, baseEn, small, smallEn, medium, mediumEn, large, largev2, largev3 };

namespace ModelVariants {
inline constexpr std::array<ModelVariant, 11> allCases = {
    ModelVariant::tiny,   ModelVariant::tinyEn,   ModelVariant::base,  ModelVariant::baseEn,
    ModelVariant::small,  ModelVariant::smallEn,  ModelVariant::medium, ModelVariant::mediumEn,
    ModelVariant::large,  ModelVariant::largev2,  ModelVariant::largev3,
};
}  // namespace ModelVariants

// "tiny", "tiny.en", ..., "large-v2", "large-v3".
std::string_view description(ModelVariant variant);
bool isMultilingual(ModelVariant variant);
std::optional<ModelVariant> modelVariantFromDescription(std::string_view text);

}  // namespace murova
