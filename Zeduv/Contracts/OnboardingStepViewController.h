#pragma once
// What every onboarding step tells the step host: whether the user may go on, which footer to
// show and what to say in it; and how the step moves on by itself. A step owns its view; the
// host reaches the step only through this interface.
#include "Zeduv/Interface/VLButton.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zeduv {

struct OnboardingFooterButton {
    QString title;  // already localised
    VLButton::Style style = VLButton::Style::primary;
    std::function<void()> action;
};

// `standard`: the host's continue button with the step's caption beside it.
// `custom`: the host hides its continue button and shows these buttons and caption instead.
struct OnboardingFooter {
    enum class Kind { standard, custom };
    Kind kind = Kind::standard;
    std::optional<QString> caption;
    std::vector<OnboardingFooterButton> buttons;

    static OnboardingFooter standard() { return {}; }
    static OnboardingFooter custom(std::optional<QString> caption, std::vector<OnboardingFooterButton> buttons)
    {
        return {Kind::custom, std::move(caption), std::move(buttons)};
    }
};

class OnboardingStepViewController {
public:
    virtual ~OnboardingStepViewController() = default;

    // The step's root view, built on first use; the host takes it as a child.
    virtual QWidget* view() = 0;

    virtual bool canContinue() const = 0;
    virtual std::optional<QString> footerHint() const { return std::nullopt; }
    virtual OnboardingFooter footer() const { return OnboardingFooter::standard(); }
    virtual std::optional<QString> footerCaption() const { return std::nullopt; }
    // What the host's continue button says while this step holds it back, when the step has
    // its own words for that (the permissions step does); none = the host's default.
    virtual std::optional<QString> waitingTitle() const { return std::nullopt; }

    virtual void stepDidAppear() {}
    virtual void stepWillDisappear() {}

    // Set by the host; the step calls them.
    std::function<void()> onCanContinueChanged;
    std::function<void()> onFooterChanged;
    std::function<void()> onAdvanceRequested;
};

}  // namespace zeduv
