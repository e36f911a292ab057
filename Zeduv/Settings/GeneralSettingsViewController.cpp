/*
 * Builds the General pane as three groups of cards and keeps the launch-at-login and ping switches
 * in step with what they control. The language rows come from languages(), checked against the
 * stored code, and each selection stores the code, drops the cached tables, rebuilds the pane and
 * calls onLanguageChanged. Widget callbacks capture a QPointer to their widget and do nothing once
 * it is gone.
 */
#include "Zeduv/Settings/GeneralSettingsViewController.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/ChromaCardView.h"
#include "Zeduv/Interface/ChromaRadioRow.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLToggle.h"
#include "Zeduv/Web/PulseService.h"
#include "platform/core/Defaults.h"
#include "platform/core/Logging.h"

#include <QVBoxLayout>

namespace zeduv {

using platform::core::Defaults;

namespace {

// A wrapping footnote under a card.
KitLabel* footnote(const QString& text) {
    auto* label = new KitLabel(text);
    label->setFont(VLFont::system(10.5));
    label->setColor(VLColor::textTertiary());
    label->setWordWrap(true);
    return label;
}

}  // namespace

GeneralSettingsViewController::GeneralSettingsViewController() = default;

QString GeneralSettingsViewController::paneTitle() const { return Lq("settings.general"); }
QString GeneralSettingsViewController::paneSubtitle() const { return Lq("general.subtitle"); }

// The list holds seventeen entries, "system" first; only its title is localised, the others read
// the same in any interface language.
std::vector<GeneralSettingsViewController::Language> GeneralSettingsViewController::allLanguages() {
    return {
        {"system", Lq("appLanguage.systemDefault")},
        {"en", "English"},
        {"zh-Hans", "中文"},
        {"hi", "हिन्दी"},
        {"es", "Español"},
        {"ar", "العربية"},
        {"fr", "Français"},
        {"id", "Bahasa Indonesia"},
        {"pt-BR", "Português (Brasil)"},
        {"ru", "Русский"},
        {"ja", "日本語"},
        {"de", "Deutsch"},
        {"vi", "Tiếng Việt"},
        {"ko", "한국어"},
        {"tr", "Türkçe"},
        {"it", "Italiano"},
        {"uk", "Українська"},
    };
}

// Keeps allLanguages() order and drops each code without a localisation bundle, so a missing table
// hides its row while "system" always stays.
std::vector<GeneralSettingsViewController::Language> GeneralSettingsViewController::languages() {
    std::vector<Language> offered;
    for (Language& language : allLanguages())
        if (language.code == "system" || Localization::shared().localizationBundle(language.code))
            offered.push_back(std::move(language));
    return offered;
}

std::string GeneralSettingsViewController::currentLanguage() {
    // Any stored string is returned as is, even a code the bundle no longer offers, in which case
    // no row starts checked.
    return Defaults::standard().string(languageKey).value_or("system");
}

void GeneralSettingsViewController::buildContent() {
    const auto fullWidth = [this](QWidget* view) {
        addRow(view);
        letTheWindowDecideTheWidth(view);
    };
    addGroup(Lq("general.section.startup"));

    // The switch starts from the autostart entry as it is, not from a stored preference.
    auto* loginToggle = new VLToggle(launchAtLogin.isEnabled());
    launchAtLoginToggle_ = loginToggle;
    loginToggle->onChange = [this, alive = QPointer<VLToggle>(loginToggle)](bool on) {
        if (alive) setLaunchAtLogin(on);
    };
    fullWidth(card({labeledRow(Lq("general.launchAtLogin"), loginToggle)}, 14));

    // Without a ping service the switch shows on and its changes go nowhere.
    auto* pingToggle = new VLToggle(pulseService ? pulseService->isEnabled() : true);
    pulseToggle_ = pingToggle;
    pingToggle->onChange = [this, alive = QPointer<VLToggle>(pingToggle)](bool on) {
        if (alive && pulseService) pulseService->setEnabled(on);
    };
    fullWidth(card({labeledRow(Lq("general.pulse"), pingToggle)}, 14));

    addGroup(Lq("settings.appLanguage"));
    const std::string current = currentLanguage();
    const std::vector<Language> offered = languages();
    std::vector<QWidget*> rows;
    for (const Language& language : offered) {
        // The row is checked when its code equals the stored one; with nothing stored, the
        // "system" row.
        auto* row = new ChromaRadioRow(qs(language.code), language.title, language.code == current);
        row->onSelect = [this, alive = QPointer<ChromaRadioRow>(row)](const QString& code) {
            if (alive) selectLanguage(code.toStdString());
        };
        rows.push_back(row);
    }
    fullWidth(card(rows, 0));

    // "system" is not counted: with all seventeen entries offered the footnote says 16.
    const auto count = static_cast<long long>(offered.size()) - 1;
    fullWidth(footnote(Lq("general.languageFooter", {std::to_string(count)})));
    addBottomSpacer(16);
}

void GeneralSettingsViewController::viewWillAppear() {
    // Nothing to sync before buildContent has made the switch, or after it was destroyed.
    if (!launchAtLoginToggle_) return;
    const bool on = launchAtLogin.isEnabled();
    // Set only when it differs, so an unchanged entry leaves the switch alone.
    if (launchAtLoginToggle_->isOn() != on) launchAtLoginToggle_->setOn(on);
}

void GeneralSettingsViewController::setLaunchAtLogin(bool on) {
    const auto result = launchAtLogin.setEnabled(on);
    if (result) return;
    platform::core::Log::line("Launch at Login failed: " + result.error().message);
    // On failure the switch goes back to the opposite of what was asked, so it keeps showing the
    // entry's real state.
    if (launchAtLoginToggle_) launchAtLoginToggle_->setOn(!on);
}

// Stored, L's cache dropped, this pane rebuilt in the new language, the window told once.
void GeneralSettingsViewController::selectLanguage(const std::string& code) {
    // The code is stored first so the cache drop and the rebuild that follow read the new
    // language.
    Defaults::standard().setString(languageKey, code);
    Localization::shared().clearCache();
    rebuildContent();
    if (auto changed = onLanguageChanged) changed();
}

}  // namespace zeduv
