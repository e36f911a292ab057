#pragma once
// The design review renderer: a developer mode (ZEDUV_RENDER=<target>) that builds windows,
// panes and views of the interface unshown, puts them into named sample states and writes
// each as a PNG file into a private gallery folder, printing "[DesignQA] wrote <path>" per
// file and, for some targets, lines of layout measurements. docs/design-review.md lists the
// targets. Every operation runs on the main thread, before the event loop would start.
#include "Zeduv/Interface/SettingsSection.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zeduv {

class HistoryCardView;

namespace DesignQARenderer {

// Renders the target the value names (exact, case-sensitive) or prints
// "[DesignQA] unknown target <value>". False when a picture could not be written.
bool run(const std::string& target);

// The names of the targets, in the order they are looked up.
const std::vector<std::string>& targetNames();

// A made view and what must live as long as it (its controller, if any). The owner is
// dropped before the view.
struct MadeView {
    QWidget* view = nullptr;
    std::shared_ptr<void> owner;
};

// A freshly made view per appearance (dark, then light) on a host of the kit's surface1,
// written as <name>-dark.png and <name>-light.png.
void renderPair(const std::string& name, const std::function<MadeView()>& makeView);
// The settings sidebar with all nine sections, the model section selected, 204 x 500.
MadeView makeSidebar();
void renderSettings(SettingsSection section);
void renderModelPhases();

// History targets.
void renderHistoryCards();
void printHistoryCardMeasurements(const std::vector<HistoryCardView*>& cards);
void renderHistoryChips();
void renderHistorySearch();
void renderHistoryEmpty();

// Onboarding and styles targets.
void renderOnboarding();
void renderOnboardingOnALightMac();
void renderStylesWindow();
// settingscards-{dark, light}: the Transcription pane's style card and the engine pane's cloud card
void renderSettingsCards();

// Overlay, menu-bar and tooltip targets.
void renderMenuBarIcons();
// statusmenu-{dark, light}
void renderStatusMenu();
void renderOrb();
void renderCapsule();
void renderAddWord();
void renderStylePopover();
void renderTooltip();

}  // namespace DesignQARenderer
}  // namespace zeduv
