#pragma once
// The three Whisper stages as models with the recognizer's feature names, types and shapes
// (Float16 at the boundaries, float32 inside):
//   MelSpectrogram  audio Float32 [480000] -> melspectrogram_features Float16 [1, mels, 1, 3000]
//   AudioEncoder    melspectrogram_features [1, mels, 1, 3000] -> encoder_output_embeds Float16 [1, d, 1, 1500]
//   TextDecoder     input_ids Int32 [1], cache_length Int32 [1], key_cache / value_cache Float16
//                   [1, layers·d, 1, S], kv_cache_update_mask Int32 [1, S], encoder_output_embeds,
//                   decoder_key_padding_mask Float16 [1, S], S = the checkpoint's max_target_positions
//                   (448 for every Whisper size), so a window's prompt and its sampled text both fit
//                   -> logits Float16 [1, 1, vocab], key_cache_updates / value_cache_updates Float16
//                   [1, layers·d, 1, 1], alignment_heads_weights Float16 [1, 1500] (when the checkpoint
//                   names alignment heads)
// The decoder step takes its position embedding at cache_length, uses its own key and value
// at the slot the update mask names, attends over every slot with the additive padding
// mask and returns only its own key and value. Cross-attention keys and values are kept
// with the encoder output array they came from and reused while it is unchanged.
#include "platform/ml/Model.h"
#include "platform/ml/StageManifest.h"
#include "platform/ml/WhisperConfig.h"

#include <filesystem>
#include <memory>

namespace platform::ml {

// Builds the model of one stage from a checkpoint folder.
platform::core::Expected<std::shared_ptr<Model>, MLError> loadWhisperStage(WhisperStage stage,
                                                                           const std::filesystem::path& checkpointFolder,
                                                                           const ModelConfiguration& configuration);

}  // namespace platform::ml
