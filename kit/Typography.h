#pragma once
// Plain-form typography of transcripts and chat output: the four dashes (figure, en, em,
// horizontal bar) become hyphen-minus with even spacing; typographic hyphens, no-break
// spaces and invisible characters become their plain forms. Pure; any thread.
#include <string>
#include <string_view>

namespace kit::Typography {

// Dash normalisation: number ranges, list bullets, line ends and every other dash.
std::string normalizeDashes(std::string_view text);
// Dash normalisation followed by hyphen, space and zero-width-character normalisation.
std::string normalizeTypography(std::string_view text);

}  // namespace kit::Typography
