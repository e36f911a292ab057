#pragma once
// The onboarding window's content: one step at a time in a content area, a progress bar
// and six dots at the top, and a footer (back button or hint at the left, an optional
// caption, the continue button or the step's own buttons). It drives the steps only
// through OnboardingStepViewController, cross-fades between them and reports the end of the
// last step through onComplete.
#include "Zeduv/Contracts/OnboardingStepViewController.h"
#include "Zeduv/Interface/DynamicColor.h"
#include "Zeduv/Interface/KeyedAnimations.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QGraphicsOpacityEffect;

namespace zeduv {

class KitLabel;
class VLButton;

class OnboardingViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int viewWidth = 780;
    static constexpr int viewHeight = 560;
    // The least height the steps still fit in: the content area gives up the room; below it
    // the window scrolls the host.
    static constexpr int compactHeight = 460;
    static constexpr int fadeMs = 200;
    static constexpr int barMs = 300;

    explicit OnboardingViewController(QWidget* parent = nullptr);
    ~OnboardingViewController() override;

    // The steps in display order (not owned; they outlive the host's use of them). Once.
    void configure(std::vector<OnboardingStepViewController*> steps);
    // Gives every step's view back and forgets the steps (their owner is about to drop them).
    void releaseSteps();
    // Makes the step at `index` current; out of range: nothing.
    void showStep(int index, bool animated);

    std::function<void()> onComplete;

    // ---- What a user sees, for owners and tests ----
    int currentStepIndex() const { return currentStepIndex_; }
    const std::vector<OnboardingStepViewController*>& steps() const { return steps_; }
    double currentFraction() const { return currentFraction_; }
    // The bar's drawn fraction (mid-flight while it grows).
    double presentedFraction() const;
    bool isDotLit(int index) const;
    QColor dotColor(int index) const;
    VLButton* backButton() const { return backButton_; }
    VLButton* continueButton() const { return continueButton_; }
    KitLabel* footerHintLabel() const { return footerHintLabel_; }
    KitLabel* footerCaptionLabel() const { return footerCaptionLabel_; }
    QWidget* footerCustomStack() const { return footerCustomStack_; }
    // The custom footer's buttons from left to right.
    std::vector<VLButton*> footerCustomButtons() const;
    QWidget* contentContainerView() const { return contentContainerView_; }
    QWidget* progressBarContainer() const { return progressBarContainer_; }
    // The opacity of a step's view (1 when not fading).
    double stepOpacity(OnboardingStepViewController* step) const;

    QSize sizeHint() const override { return {viewWidth, viewHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupProgressBar();
    void setupNavigationButtons();
    void layoutViews();
    void installStepView(OnboardingStepViewController* step);
    void detachStepView(OnboardingStepViewController* step);
    void detachAllExcept(QWidget* keep);
    void updateDots(int index);
    void layoutFillLayer(bool animated);
    void rebuildFooter();
    void updateContinueButton();
    void continueClicked();
    void setStepOpacity(OnboardingStepViewController* step, double opacity);
    void finishFadeOut(OnboardingStepViewController* outgoing, OnboardingStepViewController* incoming);
    OnboardingStepViewController* currentStep() const;

    std::vector<OnboardingStepViewController*> steps_;
    int currentStepIndex_ = 0;
    double currentFraction_ = 0;
    double presentedFraction_ = 0;
    bool shownOnce_ = false;
    bool captionBesideCustomStack_ = false;

    QWidget* progressBarContainer_ = nullptr;
    QWidget* dotsStack_ = nullptr;
    std::vector<QWidget*> dotViews_;
    int litDots_ = 0;
    VLButton* backButton_ = nullptr;
    KitLabel* footerHintLabel_ = nullptr;
    VLButton* continueButton_ = nullptr;
    QWidget* footerCustomStack_ = nullptr;
    KitLabel* footerCaptionLabel_ = nullptr;
    QWidget* contentContainerView_ = nullptr;
    std::vector<DynamicColor> dotColors_;
    DynamicColor dotTrack_;
    KeyedAnimations animations_;
};

}  // namespace zeduv
