// The application's services handed to the quick-access wiring.
#include "Zeduv/App/QuickAccessAppWiring.h"
#include "Zeduv/App/App.h"
#include "Zeduv/Dictation/HotkeyManager.h"
#include "Zeduv/Dictation/RecordingCoordinator.h"
#include "Zeduv/Overlay/QuickAccessOverlay.h"
#include "Zeduv/Overlay/QuickAccessWiring.h"
#include "Zeduv/Settings/SettingsWindowController.h"
#include "Zeduv/Styles/StylesWindowOpener.h"

#include <memory>

namespace zeduv {

void wireQuickAccess(App& app) {
    QuickAccessOverlay* overlay = app.quickAccess();
    // Returns before touching any hot key or callback, leaving them as they were.
    if (!overlay || !overlay->statusPill()) return;  // no windows in this process
    App* owner = &app;  // the wiring lives in the overlay, which the application owns
    QuickAccessWiring::Services services;
    services.vocabulary = app.vocabulary();
    services.replacements = app.replacements();
    services.styles = app.aiStylesService();
    services.cloudAvailability = app.cloudAvailability();
    services.languages = &app.transcriptionLanguages();
    // Looks up the coordinator at each call, so it sees one made after this wiring and reports
    // false while there is none.
    services.isRecording = [owner] {
        const auto& coordinator = owner->recordingCoordinator();
        return coordinator && coordinator->isRecording();
    };
    services.showSettings = [owner](SettingsSection section) {
        if (auto* settings = owner->settingsWindowController()) settings->showSettings(section);
    };
    services.presentStylesWindow = [owner] {
        if (auto* styles = owner->stylesWindowOpener()) styles->open();
    };
    overlay->setWiring(std::make_unique<QuickAccessWiring>(std::move(services)));
    // A QPointer becomes null once the wiring object is destroyed, so each hook below checks it
    // before use.
    QPointer<QuickAccessWiring> wiring(overlay->wiring());

    if (const auto& hotkeys = app.hotkeyManager()) {
        hotkeys->onCycleLanguage = [wiring] {  // Super+Shift+L
            if (wiring) wiring->cycleTranscriptionLanguage();
        };
        hotkeys->onOpenStylePicker = [wiring] {  // Super+Shift+Y
            if (wiring) wiring->openStylePicker();
        };
    }
    if (const auto& coordinator = app.recordingCoordinator()) {
        // The earlier callback is kept and called first, so existing listeners still run before
        // the wiring hears of the change.
        auto previous = coordinator->onRecordingStateChange;
        coordinator->onRecordingStateChange = [previous, wiring](bool recording) {
            if (previous) previous(recording);
            if (wiring) wiring->recordingStateChanged(recording);
        };
    }
    if (auto* settings = app.settingsWindowController()) {
        // Chained the same way as the recording callback: the previous listener runs first.
        auto previous = settings->services.onAppLanguageChanged;
        settings->services.onAppLanguageChanged = [previous, wiring] {
            if (previous) previous();
            if (wiring) wiring->interfaceLanguageChanged();
        };
    }
}

}  // namespace zeduv
