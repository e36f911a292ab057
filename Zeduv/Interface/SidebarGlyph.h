#pragma once
// The glyphs a settings sidebar row can show before its title.
namespace zeduv {
enum class SidebarGlyph { mic, gear, waveform, translate, spark, textformat, clock, questionMark };
}  // namespace zeduv
