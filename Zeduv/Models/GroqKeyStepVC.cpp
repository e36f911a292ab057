/*
 * Builds the onboarding key step's view on first request and drives it through a key-state machine
 * whose value decides whether the field is locked and which single feedback line is shown. Edits
 * only clear stale verdicts. A commit trims the text, rejects text that does not look like a key
 * without asking the network, and otherwise runs a check on a background queue, then returns to
 * the main queue to apply the verdict and store an accepted key. Every callback holds a weak
 * pointer to the shared self_ cell, so once the destructor resets that cell, queued verdicts and
 * clicks do nothing. setState only records the state until the view exists; buildView then applies
 * it.
 */
#include "Zeduv/Models/GroqKeyStepVC.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Engines/GroqKeyValidator.h"
#include "Zeduv/Engines/KeychainHelper.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLCometSpinner.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Models/CloudAddressText.h"
#include "Zeduv/Models/CloudKeyPage.h"
#include "Zeduv/Models/WrappingLabel.h"
#include "kit/CloudTransport.h"
#include "kit/GroqWire.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace zeduv {

namespace {

using kit::OnboardingKeyState;
namespace States = kit::OnboardingKeyStates;
namespace Dispatch = platform::core::Dispatch;
using platform::core::CancellationToken;

// Every error message (rejected, malformed, unreachable, not saved) goes through here, so all of
// them share the small destructive-coloured font and wrap at the feedback host's width.
KitLabel* errorLine(const QString& text, QWidget* parent) {
    auto* label = new KitLabel(text, parent);
    label->setFont(VLFont::system(11.5));
    label->setColor(VLColor::destructive());
    wrapping(label);
    return label;
}

}  // namespace

// A null session falls back to the shared cloud transport. When the keyring already yields a value
// for the store's service, the step starts accepted; buildView later shows that state.
GroqKeyStepVC::GroqKeyStepVC(GroqKeyStore store, std::shared_ptr<platform::core::HttpSession> session)
    : store_(std::move(store)),
      session_(session ? std::move(session) : kit::CloudTransport::shared()),
      self_(std::make_shared<GroqKeyStepVC*>(this)) {
    if (KeychainHelper::load(store_.service())) state_ = OnboardingKeyState::accepted;
}

// self_ is reset first so that every weak capture fails to lock from here on; a verdict already
// queued for the main thread is then dropped instead of touching a destroyed step.
GroqKeyStepVC::~GroqKeyStepVC() {
    self_.reset();
    if (validationTask_) validationTask_->cancel();
    // The root view belongs to the host once it took it; otherwise to the step.
    if (root_ && !root_->parent()) delete root_;
}

// The widgets are built once, on the first call; later calls return the same root.
QWidget* GroqKeyStepVC::view() {
    if (!root_) buildView();
    return root_;
}

// The feedback host sits below the field, with its height set by applyState, so the layout only
// grows when a line is shown. The final setState applies any state recorded before the view
// existed, such as accepted from the constructor.
void GroqKeyStepVC::buildView() {
    root_ = new QWidget;
    auto* column = new QVBoxLayout(root_);
    column->setContentsMargins(60, 22, 60, 8);
    column->setSpacing(0);

    auto* title = new KitLabel(Lq("onboarding.key.title"), root_);
    title->setFont(VLFont::display(26, 800));
    title->setColor(VLColor::textPrimary());
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(4);

    auto* subtitle = new KitLabel(Lq("onboarding.key.subtitle"), root_);
    subtitle->setFont(VLFont::system(12.5));
    subtitle->setColor(VLColor::textSecondary());
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle, 0, Qt::AlignHCenter);
    column->addSpacing(22);

    auto* stack = new QVBoxLayout;
    stack->setSpacing(14);
    auto* body = new KitLabel(Lq("onboarding.key.body"), root_);
    body->setFont(VLFont::system(12.5));
    body->setColor(VLColor::textSecondary());
    wrapping(body);
    body->setMaximumLines(4);
    body->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    body->setMaximumWidth(480);
    stack->addWidget(body, 0, Qt::AlignHCenter);

    getKeyButton_ = new VLButton(Lq("onboarding.key.get"), VLButton::Style::secondary, VLButton::Size::medium, root_);
    // The callbacks below capture this weak pointer rather than this, so they become no-ops once
    // the step is destroyed.
    std::weak_ptr<GroqKeyStepVC*> weak = self_;
    getKeyButton_->onClick = [weak] {
        if (auto self = weak.lock()) (*self)->openGetKeyPage();
    };
    stack->addWidget(getKeyButton_, 0, Qt::AlignHCenter);

    keyField_ = new VLPillField(Lq("onboarding.key.placeholder"), std::nullopt, root_);
    keyField_->setShowsRestingBorder(true);
    keyField_->setFixedWidth(340);
    keyField_->setSecret(true);  // the key is never shown in clear, as in the engine pane
    keyField_->onChange = [weak](const QString& text) {
        if (auto self = weak.lock()) (*self)->textDidChange(text);
    };
    keyField_->onCommit = [weak](const QString& text) {
        if (auto self = weak.lock()) (*self)->commitText(text);
    };
    stack->addWidget(keyField_, 0, Qt::AlignHCenter);

    // Fixed at the field's width of 340, so wrapped messages line up with the field; applyState
    // measures heights at this width.
    feedbackHost_ = new QWidget(root_);
    feedbackHost_->setFixedWidth(340);
    feedbackLayout_ = new QVBoxLayout(feedbackHost_);
    feedbackLayout_->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(feedbackHost_, 0, Qt::AlignHCenter);

    column->addLayout(stack);
    column->addStretch(1);
    setState(state_);
}

// The state is stored before the view check, so a state set before the first view() call is not
// lost; widgets are touched only when they exist. A locked field is dimmed to 0.45 opacity.
void GroqKeyStepVC::setState(OnboardingKeyState state) {
    state_ = state;
    if (!root_) return;
    const bool locked = States::locksField(state_);
    keyField_->textField->setEnabled(!locked);
    keyField_->setContentOpacity(locked ? 0.45 : 1.0);
    applyState();
}

// Before the view is built there is no field, and the opacity reads as fully opaque.
double GroqKeyStepVC::keyFieldOpacity() const { return keyField_ ? keyField_->contentOpacity() : 1.0; }

// Each previous line is hidden, scheduled for deletion and detached at once, so it leaves
// feedbackHost_'s children immediately while its deletion waits for the event loop.
void GroqKeyStepVC::applyState() {
    while (QLayoutItem* item = feedbackLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
            w->setParent(nullptr);
        }
        delete item;
    }
    QWidget* line = nullptr;
    // A save problem takes precedence over the state's own line, replacing whatever the current
    // state would show.
    if (saveProblem_) {
        line = errorLine(*saveProblem_, feedbackHost_);
    } else {
        switch (state_) {
            case OnboardingKeyState::idle: break;
            case OnboardingKeyState::validating: {
                line = new QWidget(feedbackHost_);
                auto* row = new QHBoxLayout(line);
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(8);
                auto* spinner = new VLCometSpinner(line);
                spinner->setFixedSize(16, 16);
                spinner->start();
                auto* text = new KitLabel(Lq("engine.key.validating"), line);
                text->setFont(VLFont::system(11.5));
                text->setColor(VLColor::textSecondary());
                row->addWidget(spinner);
                row->addWidget(text, 1);
                break;
            }
            case OnboardingKeyState::accepted: {
                // The check mark is followed by the store's masked key, or by nothing when the
                // store gives no masked value.
                auto* label = new KitLabel(QString::fromUtf8("\u2713 ") +
                                               QString::fromStdString(store_.masked().value_or("")),
                                           feedbackHost_);
                label->setFont(VLFont::system(11.5, QFont::DemiBold));
                label->setColor(VLColor::success());
                line = label;
                break;
            }
            case OnboardingKeyState::rejected: line = errorLine(Lq("engine.key.error.rejected"), feedbackHost_); break;
            case OnboardingKeyState::malformed: line = errorLine(Lq("engine.key.error.notAGroqKey"), feedbackHost_); break;
            case OnboardingKeyState::unreachable: {
                // Not asked at all when the address cannot be used: say why.
                const auto base = kit::GroqWire::apiBase();
                // apiBase holds either an address or an error; only with a usable address is the
                // generic unreachable text shown, otherwise the address error's own message is.
                line = errorLine(base ? Lq("engine.key.error.unreachable") : CloudAddressText::message(base.error()),
                                 feedbackHost_);
                break;
            }
        }
    }
    if (line) feedbackLayout_->addWidget(line);
    // The width is fixed: the height is what the message's lines need at it, so a message
    // that wraps shows every line.
    int height = 0;
    if (line) {
        // The height is asked at the host's fixed width; -1 marks a line without height-for-width,
        // so the size hint decides. With no line the host shrinks to height 0.
        const int wrapped = line->hasHeightForWidth() ? line->heightForWidth(feedbackHost_->width()) : -1;
        height = std::max(wrapped, line->sizeHint().height());
    }
    feedbackHost_->setFixedHeight(height);
    feedbackHost_->updateGeometry();
}

// Returns the first label's text, looking into a line's children as well, so the validating row
// yields its text beside the spinner. Before the view exists it returns empty.
QString GroqKeyStepVC::feedbackText() const {
    if (!feedbackLayout_) return {};
    for (int i = 0; i < feedbackLayout_->count(); ++i) {
        QWidget* w = feedbackLayout_->itemAt(i)->widget();
        if (!w) continue;
        if (auto* label = dynamic_cast<KitLabel*>(w)) return label->text();
        for (auto* child : w->findChildren<QWidget*>())
            if (auto* label = dynamic_cast<KitLabel*>(child)) return label->text();
    }
    return {};
}

// Traced cases: validating ignores edits; accepted with non-empty text and no save problem keeps
// its line; idle with no save problem has nothing to clear. Every other case returns to idle, for
// example a rejected verdict after any edit, or an accepted key whose field was emptied.
void GroqKeyStepVC::textDidChange(const QString& text) {
    // While a key is being typed nothing is checked; an old verdict goes, since it spoke of
    // another text. The accepted line stays: the stored key is still the stored key.
    if (state_ == OnboardingKeyState::validating) return;
    const bool empty = platform::core::Text::trimmed(text.toStdString()).empty();
    if (!empty && state_ == OnboardingKeyState::accepted && !saveProblem_) return;
    if (state_ == OnboardingKeyState::idle && !saveProblem_) return;
    saveProblem_.reset();
    setState(OnboardingKeyState::idle);
}

// A commit during a running check is ignored, so one key is never checked twice at once. Empty
// text returns to idle, and text that fails the local shape test becomes malformed without a
// request.
void GroqKeyStepVC::commitText(const QString& text) {
    if (state_ == OnboardingKeyState::validating) return;
    saveProblem_.reset();
    const std::string trimmed = platform::core::Text::trimmed(text.toStdString());
    if (trimmed.empty()) {
        setState(OnboardingKeyState::idle);
    } else if (!kit::GroqWire::looksLikeKey(trimmed)) {
        setState(OnboardingKeyState::malformed);
    } else {
        setState(OnboardingKeyState::validating);
        startCheck(trimmed);
    }
}

// Any earlier check is cancelled first, so only the newest token's verdict can land. The
// background block captures copies of the session, the text and the token, never the step itself.
void GroqKeyStepVC::startCheck(const std::string& trimmed) {
    if (validationTask_) validationTask_->cancel();
    CancellationToken token;
    validationTask_ = token;
    std::weak_ptr<GroqKeyStepVC*> weak = self_;
    auto session = session_;
    Dispatch::background().async([weak, session, trimmed, token] {
        const auto verdict = GroqKeyValidator(*session).validate(trimmed, token);
        Dispatch::main().async([weak, trimmed, token, verdict] {
            auto self = weak.lock();
            // The verdict is dropped when the step is gone or its token reports cancelled.
            if (!self || token.isCancelled()) return;  // skipped, replaced or gone: dropped
            GroqKeyStepVC& step = **self;
            // Clearing the task makes isCheckRunning false and lets stepDidAppear tell a finished
            // check from an abandoned one.
            step.validationTask_.reset();
            // Every verdict except valid maps to its state through fromVerdict; nothing is stored.
            if (verdict != kit::GroqKeyVerdict::valid) {
                step.setState(States::fromVerdict(verdict));
                return;
            }
            // The key is stored only after the service accepted it. When storing fails, the
            // message gains the keyring's own problem text when one is known, and the state drops
            // to idle so the field is freed and the problem line replaces the check mark.
            if (!step.store_.store(trimmed)) {
                // The service took the key but the keyring did not keep it: no check mark.
                QString message = Lq("engine.key.error.notSaved");
                if (auto problem = KeychainHelper::lastProblem())
                    message += " " + Lq(KeychainHelper::problemTextKey(*problem));
                step.saveProblem_ = message;
                step.setState(OnboardingKeyState::idle);
                return;
            }
            step.setState(OnboardingKeyState::accepted);
        });
    });
}

void GroqKeyStepVC::openGetKeyPage() { CloudKeyPage::open(); }

// Continue is always offered; Skip is added only when the state offers it. Both buttons call the
// same advance callback, which does nothing once the step is gone or no handler is set.
OnboardingFooter GroqKeyStepVC::footer() const {
    std::weak_ptr<GroqKeyStepVC*> weak = self_;
    auto advance = [weak] {
        if (auto self = weak.lock())
            if ((*self)->onAdvanceRequested) (*self)->onAdvanceRequested();
    };
    std::vector<OnboardingFooterButton> buttons{{Lq("onboarding.continue"), VLButton::Style::primary, advance}};
    if (kit::OnboardingKeyStates::offersSkip(state_))
        buttons.push_back({Lq("onboarding.key.skip"), VLButton::Style::secondary, advance});
    return OnboardingFooter::custom(Lq("onboarding.key.skipped.caption"), std::move(buttons));
}

void GroqKeyStepVC::stepDidAppear() {
    // A check cancelled when the step was left never answers: free the field again.
    if (state_ == OnboardingKeyState::validating && !validationTask_) setState(OnboardingKeyState::idle);
}

// Leaving cancels the check but keeps the validating state; stepDidAppear relies on the missing
// task to free the field when the step is shown again.
void GroqKeyStepVC::stepWillDisappear() {
    if (validationTask_) validationTask_->cancel();
    validationTask_.reset();
}

}  // namespace zeduv
