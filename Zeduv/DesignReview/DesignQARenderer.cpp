/*
 * Maps a design-review target name to a render function and provides the helpers those functions
 * share. run opens a console scope and a DesignQASession, registers fonts, then calls the first
 * table entry whose name matches; its result comes from the session's gallery. renderPair and
 * renderSettings draw each view once per appearance, dark then light, and hand the widget to
 * DesignQACapture under a file name built from the target and the appearance label.
 */
#include "Zeduv/DesignReview/DesignQARenderer.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/DesignReview/DesignQACanvas.h"
#include "Zeduv/DesignReview/DesignQAConsole.h"
#include "Zeduv/DesignReview/DesignQACapture.h"
#include "Zeduv/DesignReview/DesignQASession.h"
#include "Zeduv/Engines/ServiceState.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/ChromaSidebarView.h"
#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Models/ModelSettingsViewController.h"
#include "Zeduv/Settings/SettingsDelegate.h"
#include "Zeduv/Settings/SettingsWindow.h"
#include "Zeduv/Settings/SettingsWindowController.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace zeduv::DesignQARenderer {

namespace {

struct AppearanceLabel {
    const char* label;
    Appearance::Choice choice;
};
// The order here sets the capture order and the -dark / -light suffix of each file name.
constexpr AppearanceLabel appearances[] = {{"dark", Appearance::Choice::dark}, {"light", Appearance::Choice::light}};

// ZEDUV_SECTION picks the section when it names one; if it is unset or unrecognised, the general
// section is used.
void renderSettingsFromEnvironment() {
    SettingsSection section = SettingsSection::general;
    if (const char* value = std::getenv("ZEDUV_SECTION"))
        if (auto named = settingsSectionNamed(value)) section = *named;
    renderSettings(section);
}

void nothing() {}

// The target table, in lookup order.
const std::vector<std::pair<std::string, void (*)()>>& targets() {
    // Built once, on first use; run scans it in order, so the first matching name wins.
    static const std::vector<std::pair<std::string, void (*)()>> table = {
        {"sidebar", [] { renderPair("sidebar", makeSidebar); }},
        {"settings", renderSettingsFromEnvironment},
        {"modelphases", renderModelPhases},
        {"orbloading", nothing},
        {"statusmenu", renderStatusMenu},
        {"historycard", renderHistoryCards},
        {"historychips", renderHistoryChips},
        {"historysearch", renderHistorySearch},
        {"historyempty", renderHistoryEmpty},
        {"tooltip", renderTooltip},
        {"onboarding", renderOnboarding},
        {"onboarding-lightmac", renderOnboardingOnALightMac},
        {"styles", renderStylesWindow},
        {"settingscards", renderSettingsCards},
        {"menubar", renderMenuBarIcons},
        {"orb", renderOrb},
        {"capsule", renderCapsule},
        {"addword", renderAddWord},
        {"style-popover", renderStylePopover},
    };
    return table;
}

}  // namespace

const std::vector<std::string>& targetNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, render] : targets()) out.push_back(name);
        return out;
    }();
    return names;
}

// Renderers reach this session through DesignQASession::current(), so it must exist before render
// runs. An unknown name writes nothing and returns true.
bool run(const std::string& target) {
    DesignQAConsole::Scope console;
    DesignQASession session;
    VLFont::registerFonts();
    for (const auto& [name, render] : targets()) {
        if (name != target) continue;
        render();
        return !session.gallery().anyFailed();
    }
    DesignQAConsole::line("[DesignQA] unknown target " + target);
    return true;
}

void renderPair(const std::string& name, const std::function<MadeView()>& makeView) {
    for (const auto& [label, choice] : appearances) {
        MadeView made = makeView();
        // A view that could not be made yields no file for that appearance; the other appearance
        // still renders.
        if (!made.view) continue;
        // The host matches the view's size, so with the view at 0,0 the picture is exactly the
        // view on the surface1 background.
        auto* host = new DesignQACanvas(made.view->width(), made.view->height(),
                                        [](const QWidget* w) { return VLColor::surface1().resolve(w); });
        Appearance::setChoice(host, choice);
        Appearance::setChoice(made.view, choice);
        made.view->setParent(host);
        made.view->move(0, 0);
        made.view->show();
        DesignQACapture::capture(*host, name + "-" + label + ".png");
        // The owner is dropped before host because deleting host also deletes the reparented view
        // as its Qt child, and the owner must go before the view.
        made.owner.reset();
        delete host;
    }
}

// The owner is null because the sidebar is a Qt child of holder and is freed with it.
MadeView makeSidebar() {
    std::vector<ChromaSidebarView::Item> items;
    for (SettingsSection section : allSettingsSections)
        items.push_back({section, Lq(ChromaSidebarView::titleKey(section)),
                         SettingsWindowController::glyph(section), SettingsWindowController::tint(section)});
    auto* holder = new QWidget;
    holder->resize(204, 500);
    auto* sidebar = new ChromaSidebarView(std::move(items), holder);
    sidebar->select(SettingsSection::model, false);
    sidebar->setGeometry(holder->rect());
    return {holder, nullptr};
}

void renderSettings(SettingsSection section) {
    const std::string name(settingsSectionName(section));
    for (const auto& [label, choice] : appearances) {
        // Each appearance gets a fresh controller, destroyed at the end of the iteration; the
        // window is kept off screen and given its appearance before the section is shown.
        SettingsWindowController controller(SettingsDelegate::paneBindings());
        SettingsWindow* window = controller.window();
        if (!window) continue;
        window->setAttribute(Qt::WA_DontShowOnScreen);
        Appearance::setChoice(window, choice);
        controller.showSettings(section);
        DesignQACapture::capture(*window, "settings-" + name + "-" + label + ".png");
        window->close();
    }
}

void renderModelPhases() {
    // Two sample states, one with a progress fraction and one without; for example, the first is
    // written as modelphase-downloading-dark.png and modelphase-downloading-light.png.
    const std::pair<const char*, ServiceState> phases[] = {
        {"downloading", ServiceState::loading("large-v3_turbo", 0.25)},
        {"preparing", ServiceState::loading("medium", std::nullopt)},
    };
    for (const auto& [phase, state] : phases) {
        const ServiceState shown = state;
        renderPair(std::string("modelphase-") + phase, [shown] {
            // The pane is returned as the owner, so the controller lives until renderPair drops it
            // after the capture.
            auto pane = std::make_shared<ModelSettingsViewController>();
            QWidget* view = pane->view();
            pane->updateServiceState(shown);
            view->setGeometry(0, 0, 576, 520);
            return MadeView{view, pane};
        });
    }
}

}  // namespace zeduv::DesignQARenderer
