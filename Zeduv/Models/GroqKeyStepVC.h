#pragma once
// The onboarding step that asks for the user's own cloud API key. A pasted key is checked at
// once against the cloud service; an accepted key is stored in the keyring. The step is
// optional: Continue and Skip both move on, whatever the field shows. Main thread.
#include "Zeduv/Contracts/OnboardingStepViewController.h"
#include "Zeduv/Engines/GroqKeyStore.h"
#include "kit/OnboardingKeyState.h"
#include "platform/core/CancellationToken.h"

#include <QString>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace platform::core {
class HttpSession;
}

namespace zeduv {

class KitLabel;
class VLButton;
class VLPillField;

class GroqKeyStepVC : public OnboardingStepViewController {
public:
    // `session`: none gives the shared cloud session.
    explicit GroqKeyStepVC(GroqKeyStore store, std::shared_ptr<platform::core::HttpSession> session = nullptr);
    ~GroqKeyStepVC() override;

    QWidget* view() override;
    bool canContinue() const override { return kit::OnboardingKeyStates::allowsContinue(state_); }
    OnboardingFooter footer() const override;
    void stepDidAppear() override;
    void stepWillDisappear() override;

    kit::OnboardingKeyState state() const { return state_; }
    // Stores the state, locks or frees the field and redraws the feedback line (the view must
    // be loaded; the design review sets every state this way).
    void setState(kit::OnboardingKeyState state);
    // Every edit: clears a verdict that spoke of an earlier text; checks nothing.
    void textDidChange(const QString& text);
    // The whole text (paste, Return, leaving the field): checked, and stored when accepted.
    void commitText(const QString& text);
    void openGetKeyPage();

    bool isCheckRunning() const { return validationTask_.has_value(); }
    VLPillField* keyField() const { return keyField_; }
    VLButton* getKeyButton() const { return getKeyButton_; }
    QWidget* feedbackHost() const { return feedbackHost_; }
    // The feedback line's text (empty when none is shown).
    QString feedbackText() const;
    double keyFieldOpacity() const;

private:
    void buildView();
    void applyState();
    void startCheck(const std::string& trimmed);

    GroqKeyStore store_;
    std::shared_ptr<platform::core::HttpSession> session_;
    kit::OnboardingKeyState state_ = kit::OnboardingKeyState::idle;
    std::optional<platform::core::CancellationToken> validationTask_;
    // An accepted key that the keyring did not keep: said in place of the check mark.
    std::optional<QString> saveProblem_;
    QWidget* root_ = nullptr;
    VLPillField* keyField_ = nullptr;
    QWidget* feedbackHost_ = nullptr;
    QVBoxLayout* feedbackLayout_ = nullptr;
    VLButton* getKeyButton_ = nullptr;
    std::shared_ptr<GroqKeyStepVC*> self_;
};

}  // namespace zeduv
