#pragma once
// The sections of the settings window, stored as 0 to 8 in this order. The case names are
// also the names by which tools pick a section.
#include <array>
#include <optional>
#include <string_view>

namespace zeduv {

enum class SettingsSection { permissions = 0, general, model, language, transcription, vocabulary, history, recording, help };

inline constexpr std::array<SettingsSection, 9> allSettingsSections = {
    SettingsSection::permissions, SettingsSection::general,    SettingsSection::model,
    SettingsSection::language,    SettingsSection::transcription, SettingsSection::vocabulary,
    SettingsSection::history,     SettingsSection::recording,  SettingsSection::help};

// The section of a stored raw value; none above 8 or below 0.
inline std::optional<SettingsSection> settingsSectionFromRaw(int raw) {
    if (raw < 0 || raw >= static_cast<int>(allSettingsSections.size())) return std::nullopt;
    return allSettingsSections[static_cast<std::size_t>(raw)];
}

inline std::string_view settingsSectionName(SettingsSection section) {
    constexpr std::array<std::string_view, 9> names = {"permissions",   "general",    "model",   "language", "transcription",
                                                       "vocabulary", "history", "recording", "help"};
    return names[static_cast<std::size_t>(section)];
}

inline std::optional<SettingsSection> settingsSectionNamed(std::string_view name) {
    for (SettingsSection s : allSettingsSections)
        if (settingsSectionName(s) == name) return s;
    return std::nullopt;
}

}  // namespace zeduv
