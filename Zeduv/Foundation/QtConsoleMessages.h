#pragma once
// Qt's own console messages in this application's form: warnings with "⚠️", and the sound
// server chatter of Qt Multimedia ("PulseAudioService: ...") left out, since the services
// say what it means for the user themselves (no ducking, no input device), as are the font
// matcher's notes that a family has no shaping tables for a script it then takes from a
// fall-back face.
#include <optional>
#include <string>

namespace zeduv::QtConsoleMessages {
enum class Kind { debug, info, warning, critical, fatal };
// The console line for one Qt message; nullopt when it is left out.
std::optional<std::string> line(Kind kind, const std::string& message);
// Routes Qt's messages through line() to the console.
void install();
}  // namespace zeduv::QtConsoleMessages
