#pragma once
// A stage folder checked without building its model: this runtime has nothing to compile
// ahead of a load, so a prewarm asks only whether a load could succeed. The check reads the
// stage manifest, the checkpoint's config.json (and generation_config.json when present)
// and the header of model.safetensors; no weights are read.
#include "platform/core/Expected.h"
#include "platform/ml/MLError.h"

#include <filesystem>

namespace platform::ml {

platform::core::Expected<void, MLError> checkStageFolder(const std::filesystem::path& location);

}  // namespace platform::ml
