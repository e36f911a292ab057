#pragma once
// The console log: one line per event, beginning with the event's emoji.
#include <functional>
#include <string>
#include <string_view>

namespace platform::core {

namespace Emoji {
inline constexpr std::string_view recording = "🎤";
inline constexpr std::string_view timing = "⏱️";
inline constexpr std::string_view success = "✅";
inline constexpr std::string_view warning = "⚠️";
inline constexpr std::string_view failure = "❌";
inline constexpr std::string_view download = "📥";
inline constexpr std::string_view load = "📂";
inline constexpr std::string_view speechGate = "🔇";
inline constexpr std::string_view clipboard = "📋";
inline constexpr std::string_view transcribed = "📝";
inline constexpr std::string_view hotkey = "🎹";
inline constexpr std::string_view audioSave = "🔊";
inline constexpr std::string_view repair = "🔧";
inline constexpr std::string_view vocabulary = "📖";
inline constexpr std::string_view results = "📊";
inline constexpr std::string_view concurrency = "🧠";
inline constexpr std::string_view modelSwitch = "🔄";
inline constexpr std::string_view removal = "🗑";
inline constexpr std::string_view style = "🎨";
inline constexpr std::string_view chunkCut = "✂️";
inline constexpr std::string_view escape = "⎋";
inline constexpr std::string_view info = "ℹ️";
}  // namespace Emoji

namespace Log {
// Writes one line to stdout (a trailing newline is added; embedded newlines are kept).
void line(std::string_view text);
// "<emoji> <text>".
void event(std::string_view emoji, std::string_view text);
// The 46-"─" line that frames a dictation's lines.
const std::string& frameLine();
void frame();
// Tests capture the console: every line also goes to the sink while one is set.
using Sink = std::function<void(const std::string&)>;
void setSink(Sink sink);
}  // namespace Log

}  // namespace platform::core
