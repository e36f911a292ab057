#pragma once
// The sections of the settings window, stored as 0 to 8 in this order.
namespace zeduv {
enum class SettingsSection { permissions = 0, general, model, language, transcription, vocabulary, history, recording, help };
}  // namespace zeduv
