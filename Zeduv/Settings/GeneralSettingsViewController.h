#pragma once
// The General section: launch at login, the usage ping and the language of the interface.
// Choosing a language stores it, makes L read the new tables, rebuilds this pane at once and
// tells the window (which renames its sidebar and replaces the other panes).
#include "Zeduv/Contracts/SettingsPaneAppearing.h"
#include "Zeduv/Interface/ChromaPaneViewController.h"
#include "Zeduv/Interface/VLToggle.h"
#include "Zeduv/Settings/LaunchAtLogin.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace zeduv {

class PulseService;
class VLToggle;

class GeneralSettingsViewController : public ChromaPaneViewController, public SettingsPaneAppearing {
public:
    static constexpr const char* languageKey = "appInterfaceLanguage";

    struct Language {
        std::string code;
        QString title;
    };

    GeneralSettingsViewController();

    std::function<void()> onLanguageChanged;
    PulseService* pulseService = nullptr;
    // The autostart entry the switch edits.
    LaunchAtLogin launchAtLogin;

    QString paneTitle() const override;
    QString paneSubtitle() const override;
    void buildContent() override;
    // The switch follows the autostart entry as it is now (changed elsewhere meanwhile).
    void viewWillAppear() override;

    // The interface languages of the design, "system" first; titles other than the first
    // are fixed native names.
    static std::vector<Language> allLanguages();
    // "system" and the languages the resource bundle has a table for, in table order.
    static std::vector<Language> languages();
    // The stored code, "system" when none is stored.
    static std::string currentLanguage();

    VLToggle* launchAtLoginToggle() const { return launchAtLoginToggle_; }
    VLToggle* pulseToggle() const { return pulseToggle_; }

private:
    void setLaunchAtLogin(bool on);
    void selectLanguage(const std::string& code);

    QPointer<VLToggle> launchAtLoginToggle_;
    QPointer<VLToggle> pulseToggle_;
};

}  // namespace zeduv
