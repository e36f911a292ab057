#pragma once
// The state of an AI-style row.
namespace kit {

enum class StyleRowState { enabled, noKey, applying, errorFallback };

}  // namespace kit
