#pragma once
// How the settings window makes and feeds the pane of a section. The window builds its own
// panes (general, help, recording, transcription, history); the rooms that own the other
// panes (permissions, model, language, vocabulary) register a binding for their section at
// set-up. A section without a binding is left out of the sidebar.
//
// `make` builds a fresh pane (at construction and after a language change); `inject` hands the
// pane the window's current services every time the section is shown, before it is swapped in.
#include "Zeduv/Interface/SettingsSection.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {
class TranscriptionHistory;
}

namespace zeduv {

class AIStylesService;
class AudioDeviceManager;
class AudioDucker;
class ChromaPaneViewController;
class CloudAvailability;
class HotkeyManager;
class PulseService;
class Replacements;
class TranscriptionService;
class Vocabulary;

// The references and callbacks the window holds for its panes; any of them may be empty.
struct SettingsServices {
    std::shared_ptr<TranscriptionService> transcriptionService;
    std::shared_ptr<AudioDucker> audioDucker;
    std::shared_ptr<AudioDeviceManager> audioDeviceManager;
    std::shared_ptr<HotkeyManager> hotkeyManager;
    std::shared_ptr<Vocabulary> vocabulary;
    std::shared_ptr<Replacements> replacements;
    std::shared_ptr<kit::TranscriptionHistory> transcriptionHistory;
    std::shared_ptr<AIStylesService> aiStylesService;
    PulseService* pulseService = nullptr;

    std::function<void(const std::string&)> onModelSelect;
    std::function<void(const std::string&)> onModelDelete;
    std::function<void(const std::string&)> onModelCancel;
    std::function<void()> onAppLanguageChanged;
    // The application's current cloud availability, or null.
    std::function<std::shared_ptr<CloudAvailability>()> cloudAvailabilityRef;

    // Set by the window: shows a section in the detail area (the get-key callbacks use it).
    std::function<void(SettingsSection)> showSection;
};

struct SettingsPaneBinding {
    std::function<std::unique_ptr<ChromaPaneViewController>()> make;
    std::function<void(ChromaPaneViewController&, const SettingsServices&)> inject;
};

}  // namespace zeduv
