#include "Zeduv/Settings/SettingsDelegate.h"

#include "Zeduv/Languages/LanguagePaneBinding.h"
#include "Zeduv/Menu/AppMenu.h"
#include "Zeduv/Models/ModelPaneBinding.h"
#include "Zeduv/Text/VocabularyPaneBinding.h"
#include "Zeduv/Settings/RecordingSettingsViewController.h"
#include "Zeduv/Settings/TranscriptionSettingsViewController.h"
#include "Zeduv/Styles/StyleRowView.h"

#include <QApplication>
#include <QPointer>

namespace zeduv::SettingsDelegate {

SettingsWindowController::Bindings paneBindings() {
    return {{SettingsSection::model, modelPaneBinding()},
            {SettingsSection::language, languagePaneBinding()},
            {SettingsSection::vocabulary, vocabularyPaneBinding()}};
}

// The Transcription pane's style card is the styles room's StyleRowView; the pane renders it
// (the card is given no cloud state of its own) and hands it the pane's callbacks.
void connectStyleCard() {
    using Pane = TranscriptionSettingsViewController;
    Pane::styleCardMaker() = [](AIStylesService& styles, const Pane::StyleCardCallbacks& callbacks) {
        auto* row = new StyleRowView(styles, nullptr, callbacks.onGetKey);
        row->onManageStyles = callbacks.onManageStyles;
        row->onSelectStyle = callbacks.onSelectStyle;
        QPointer<StyleRowView> card(row);
        return Pane::StyleCard{row, [card](kit::StyleRowState state, bool animated) {
                                   if (card) card->render(state, animated);
                               }};
    };
}

std::unique_ptr<SettingsWindowController> makeController(SettingsServices services, AppMenu* menu, PaneAlertRunner runAlert) {
    // Windows need a widget application (a process without one, such as a headless test of
    // the services, has no settings window).
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    auto controller = std::make_unique<SettingsWindowController>(paneBindings());
    controller->services = std::move(services);
    setPaneAlertRunner(std::move(runAlert));
    connectStyleCard();
    if (menu) {
        SettingsWindowController* window = controller.get();
        // The menu lives as long as the delegate, which holds the window until it ends.
        menu->onOpenSettings = [window] { window->showSettings(); };
        menu->onSendFeedback = [window] { window->showSettings(SettingsSection::help); };
    }
    return controller;
}

void devicesChanged(SettingsWindowController* controller) {
    if (!controller) return;
    if (auto* recording = dynamic_cast<RecordingSettingsViewController*>(controller->pane(SettingsSection::recording)))
        recording->rebuildPopup();
}

}  // namespace zeduv::SettingsDelegate
