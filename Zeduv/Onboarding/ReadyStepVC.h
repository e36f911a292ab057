#pragma once
// The last onboarding step: set-up is finished, the four everyday shortcuts, and a note on
// the usage ping. A check circle pops in and the shortcut rows fade in one after another
// each time the step comes on screen.
#include "Zeduv/Contracts/OnboardingStepViewController.h"
#include "Zeduv/Interface/KeyedAnimations.h"

#include <QColor>
#include <QPointer>

#include <memory>
#include <vector>

namespace platform::core {
class Defaults;
}

namespace zeduv {

class KitTimer;

class ReadyStepVC : public OnboardingStepViewController {
public:
    static constexpr int circleMs = 400;
    static constexpr int rowFadeMs = 200;

    // `defaults`: where the push-to-talk key is read (null: the standard store).
    explicit ReadyStepVC(platform::core::Defaults* defaults = nullptr);
    ~ReadyStepVC() override;

    QWidget* view() override;
    bool canContinue() const override { return true; }
    void stepDidAppear() override;

    static QColor success();

    // ---- What a user sees, for tests ----
    double checkmarkOpacity() const;
    double checkmarkScale() const;
    std::vector<double> rowOpacities() const;
    // The rows' descriptions and key caps, in display order.
    std::vector<std::pair<QString, QString>> rowTexts() const;

private:
    void buildView();

    platform::core::Defaults* defaults_;
    QPointer<QWidget> view_;
    QPointer<QWidget> checkmarkView_;
    std::vector<QPointer<QWidget>> shortcutRows_;
    std::vector<std::shared_ptr<KitTimer>> rowTimers_;
    KeyedAnimations animations_;
};

}  // namespace zeduv
