#pragma once
// The result class of a style rewrite as the style rows see it.
namespace kit {

enum class FormattingOutcome { success, softError };

}  // namespace kit
