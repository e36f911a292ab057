// The onboarding and styles targets: each onboarding step alone, the cloud-key step in each
// of its states inside the step host, the host on four of its steps and under the forced
// dark appearance, and the styles window with and without a cloud key in both appearances.
#include "Zeduv/Styles/StylesWindowController.h"

#include "Zeduv/DesignReview/DesignQACanvas.h"
#include "Zeduv/DesignReview/DesignQACapture.h"
#include "Zeduv/DesignReview/DesignQARenderer.h"
#include "Zeduv/DesignReview/DesignQASamples.h"
#include "Zeduv/DesignReview/DesignQASession.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Engines/GroqKeyStore.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Models/GroqKeyStepVC.h"
#include "Zeduv/Models/ModelStepVC.h"
#include "Zeduv/Languages/LanguageCycleStripView.h"
#include "Zeduv/Onboarding/LanguageStepVC.h"
#include "Zeduv/Onboarding/OnboardingViewController.h"
#include "Zeduv/Onboarding/PermissionsStepVC.h"
#include "Zeduv/Onboarding/ReadyStepVC.h"
#include "Zeduv/Onboarding/WelcomeStepVC.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "kit/OnboardingKeyState.h"
#include "platform/core/Defaults.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeduv::DesignQARenderer {

namespace {

// Keychain services of the key step's pictures: never the user's own item.
const std::string hostKeyService = std::string(GroqKeyStore::defaultService) + ".designqa";

// Some steps create their views transparent and fade them in once shown (the check mark
// and the shortcut rows of the last step, the host's cross-fade); with no event loop, the
// fades are run to their end before each picture.
void reveal(QWidget&) { DesignQACapture::finish(); }

// The six steps in host order, the cloud-key step made with the given keychain service.
struct StepList {
    // Owns the steps. A host gets only raw pointers from pointers(), so the list must outlive
    // every host built on it.
    std::vector<std::unique_ptr<OnboardingStepViewController>> owned;
    // Points into owned and does not own the step. Callers reach the key step's field and state
    // through it without a cast.
    GroqKeyStepVC* key = nullptr;
    std::vector<OnboardingStepViewController*> pointers() const {
        std::vector<OnboardingStepViewController*> out;
        for (const auto& s : owned) out.push_back(s.get());
        return out;
    }
};

// Each key step stores through the service it is given, so the pictures use their own keychain
// items.
std::unique_ptr<GroqKeyStepVC> keyStep(const std::string& service) {
    return std::make_unique<GroqKeyStepVC>(GroqKeyStore(service));
}

StepList allSteps(const std::string& keyService) {
    StepList list;
    list.owned.push_back(std::make_unique<WelcomeStepVC>());
    list.owned.push_back(std::make_unique<PermissionsStepVC>());
    list.owned.push_back(std::make_unique<ModelStepVC>());
    list.owned.push_back(std::make_unique<LanguageStepVC>());
    // The raw pointer is taken before the move; after it, `key` is empty.
    auto key = keyStep(keyService);
    list.key = key.get();
    list.owned.push_back(std::move(key));
    list.owned.push_back(std::make_unique<ReadyStepVC>());
    return list;
}

// Shows one step's view alone on a 780 × 440 dark canvas. Afterwards the view is hidden and
// unparented, so the canvas's deletion on return does not delete the view the step still holds.
void renderStepView(OnboardingStepViewController& step, const std::string& name) {
    QWidget* view = step.view();
    auto host = std::make_unique<DesignQACanvas>(780, 440, [](const QWidget* w) { return VLColor::surface1().resolve(w); });
    Appearance::setChoice(host.get(), Appearance::Choice::dark);
    Appearance::setChoice(view, Appearance::Choice::dark);
    view->setParent(host.get());
    view->setGeometry(0, 0, 780, 440);
    view->show();
    // The canvas is shown before stepDidAppear, and reveal ends the fades that call starts, before
    // the capture.
    DesignQACapture::showUnmapped(*host);
    step.stepDidAppear();
    reveal(*view);
    DesignQACapture::capture(*host, "onboarding-" + name + "-dark.png");
    // stepWillDisappear pairs with the earlier stepDidAppear before the view is detached.
    step.stepWillDisappear();
    view->hide();
    view->setParent(nullptr);
}

// A host showing one of its steps, 780 x 560; the host goes before its steps.
void renderHost(StepList& list, int index, Appearance::Choice appearance, const std::function<void()>& afterShow,
                const std::string& fileName) {
    auto host = std::make_unique<OnboardingViewController>();
    // The host gets the steps in list order; the index given to showStep counts in that order.
    host->configure(list.pointers());
    Appearance::setChoice(host.get(), appearance);
    host->resize(OnboardingViewController::viewWidth, OnboardingViewController::viewHeight);
    DesignQACapture::showUnmapped(*host);
    host->showStep(index, false);
    // afterShow runs once the step is showing and before the fades end, so what it changes is in
    // the picture.
    if (afterShow) afterShow();
    reveal(*host);
    DesignQACapture::capture(*host, fileName);
    // The host is destroyed here, while the caller's list, and so every step, is still alive.
    host.reset();
}

void renderKeyState(kit::OnboardingKeyState state, const std::string& name) {
    // Each state gets its own service: hostKeyService plus "." and the state name, such as
    // ".designqa.rejected" at its end, so no two pictures share a stored key.
    StepList list = allSteps(hostKeyService + "." + name);
    GroqKeyStepVC* key = list.key;
    // Index 4 is the key step, fifth in allSteps' order.
    renderHost(list, 4, Appearance::Choice::dark,
               [key, state] {
                   // The key the state is about stands in the field (silently: no check starts).
                   if (state != kit::OnboardingKeyState::idle) {
                       QLineEdit* field = key->keyField()->textField;
                       // The blocker holds the field's signals until the end of this block.
                       const QSignalBlocker quiet(field);
                       // A malformed state shows the malformed sample; every other state except
                       // idle shows the pasted key.
                       field->setText(QString::fromStdString(state == kit::OnboardingKeyState::malformed
                                                                 ? DesignQASamples::malformedKey
                                                                 : DesignQASamples::pastedKey));
                       // Cursor at 0 so the field shows the start of the key, not its end.
                       field->setCursorPosition(0);
                   }
                   // Runs for idle too, with the field left as the step made it.
                   key->setState(state);
               },
               "onboarding-key-" + name + "-dark.png");
}

// A fresh step list for each picture, all on the shared hostKeyService.
void renderContainer(int index, const std::string& name, Appearance::Choice appearance) {
    StepList list = allSteps(hostKeyService);
    // Any choice other than light is labelled "dark" in the file name.
    const std::string label = appearance == Appearance::Choice::light ? "light" : "dark";
    renderHost(list, index, appearance, {}, "onboarding-container-" + name + "-" + label + ".png");
}

}  // namespace

void renderOnboarding() {
    {
        WelcomeStepVC welcome;
        renderStepView(welcome, "welcome");
        ReadyStepVC ready;
        renderStepView(ready, "ready");
        PermissionsStepVC permissions;
        renderStepView(permissions, "permissions");
        ModelStepVC model;
        renderStepView(model, "model");
        LanguageStepVC language;
        renderStepView(language, "language");
    }
    using S = kit::OnboardingKeyState;
    const std::pair<S, const char*> keyStates[] = {{S::idle, "idle"},         {S::validating, "validating"},
                                                   {S::accepted, "accepted"}, {S::rejected, "rejected"},
                                                   {S::malformed, "malformed"}, {S::unreachable, "unreachable"}};
    // Six pictures, one per key state, each on its own step list.
    for (const auto& [state, name] : keyStates) renderKeyState(state, name);
    // Host indices 0, 1, 4 and 5 are named step1, step2, step5 and step6, counting from one.
    const std::pair<int, const char*> hostStates[] = {{0, "step1"}, {1, "step2"}, {4, "step5"}, {5, "step6"}};
    for (const auto& [index, name] : hostStates) renderContainer(index, name, Appearance::Choice::dark);
}

void renderOnboardingOnALightMac() {
    // The application-wide choice is set to dark and is not set back here. The host built next has
    // only three steps, so index 1 is the key step.
    Appearance::setApplicationChoice(Appearance::Choice::dark);
    StepList list;
    list.owned.push_back(std::make_unique<WelcomeStepVC>());
    auto key = keyStep(hostKeyService);
    list.key = key.get();
    list.owned.push_back(std::move(key));
    list.owned.push_back(std::make_unique<ReadyStepVC>());
    renderHost(list, 1, Appearance::Choice::dark, {}, "onboarding-lightmac.png");
}

// Three variants in two appearances make six files, such as styles-haskey-editing-light.png.
void renderStylesWindow() {
    struct Variant {
        const char* name;
        bool hasKey;
        bool selectCustom;
    };
    const Variant variants[] = {{"haskey", true, false}, {"haskey-editing", true, true}, {"nokey", false, false}};
    // Read once. Without a folder, every file is reported as a failure and skipped.
    const std::optional<std::filesystem::path> folder = DesignQASession::current().stylesFolder();
    for (const Variant& variant : variants) {
        const bool hasKey = variant.hasKey;
        // Both callbacks are fixed by the variant: whether a key exists, and the masked sample
        // key, or nothing, to show for it.
        CloudAvailability availability([hasKey] { return hasKey; },
                                       [hasKey] { return hasKey ? std::optional(DesignQASamples::maskedKey) : std::nullopt; },
                                       platform::core::Defaults::standard());
        for (const auto& [label, choice] : {std::pair{"dark", Appearance::Choice::dark}, std::pair{"light", Appearance::Choice::light}}) {
            const std::string fileName = std::string("styles-") + variant.name + "-" + label + ".png";
            if (!folder) {
                DesignQASession::current().gallery().reportFailure(fileName, "no temporary folder for the sample styles");
                continue;
            }
            AIStylesService styles(*folder);
            // The alert callback returns 0 for every alert.
            StylesWindowController controller(styles, availability, [](const Alert&) { return 0; });
            StylesWindow* window = controller.window();
            // Without a window, the picture is skipped and no failure is reported.
            if (!window) continue;
            // Lets the window be shown and rendered without it appearing on the screen.
            window->setAttribute(Qt::WA_DontShowOnScreen);
            window->resize(700, 500);
            Appearance::setChoice(window, choice);
            // Only the haskey-editing variant passes true.
            controller.showWindowForQA(variant.selectCustom);
            DesignQACapture::capture(*window, fileName);
        }
    }
}

}  // namespace zeduv::DesignQARenderer
