#pragma once
// The orb's "add" popover: one card with two blocks, a vocabulary word and a replacement rule
// (what the recogniser hears, what is written instead). As the user types, both are checked
// against the current vocabulary and rules; a refusal shows its reason under the field, the
// block not being edited is dimmed and the one button turns into the right action. Return or
// the button commits the active block through the owner's callbacks; the outcome shows a
// confirmation (which closes itself after 1.2 s unless the word no longer fits the prompt),
// a refusal's warning, or a retry state after a failed write.
//
// It holds text fields, so it takes the keyboard focus while it shows and gives it back to
// the window that had it when it goes. Words, rule sides and the duplicate's write text are
// shown as plain text, never as markup.
#include "Zeduv/Interface/DynamicColor.h"
#include "Zeduv/Interface/VLOrbPopover.h"
#include "kit/ReplacementRule.h"
#include "kit/ReplacementRules.h"
#include "kit/VocabularyBudget.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace zeduv {

class KitLabel;
class KitTimer;
class ReplacementPairField;
class VLButton;
class VLPillField;

class QuickAccessAddPopover : public VLOrbPopover {
public:
    enum class Block { vocabulary, replacement };
    enum class Mode { form, success };

    struct WordOutcome {
        // refused: the vocabulary turned the word down (it changed since the last check);
        // the block shows that refusal's warning, there is nothing to retry.
        enum class Kind { added, savedNotSent, failed, refused };
        Kind kind = Kind::failed;
        kit::VocabularyBudget::Rejection rejection{};

        static WordOutcome added() { return {Kind::added, {}}; }
        static WordOutcome savedNotSent() { return {Kind::savedNotSent, {}}; }
        static WordOutcome failed() { return {Kind::failed, {}}; }
        static WordOutcome refused(kit::VocabularyBudget::Rejection r) { return {Kind::refused, std::move(r)}; }
    };
    enum class RuleOutcome { added, failed };

    // The dot and a wrapping line of text under a field; hidden until it has something to say.
    class WarningLine : public QWidget {
    public:
        explicit WarningLine(QWidget* parent = nullptr);
        // No text hides the line. The first literal occurrence of `emphasis` is drawn in #fff3d4.
        void show(const std::optional<QString>& text, const DynamicColor& dot, const QColor& ink,
                  const std::optional<QString>& emphasis = std::nullopt);
        QString text() const;
        QColor ink() const;
        DynamicColor dotColor() const;
        // The emphasised range (start, length) in text(), if any.
        std::optional<std::pair<int, int>> emphasisRange() const;

    private:
        class Text;
        KitLabel* dot_;
        Text* label_;
    };

    // A round badge with a check mark in the outcome's colour.
    class CheckBadge : public QWidget {
    public:
        explicit CheckBadge(QWidget* parent = nullptr);
        const DynamicColor& tint() const { return tint_; }
        void setTint(const DynamicColor& tint);
        QSize sizeHint() const override { return {28, 28}; }

    protected:
        void paintEvent(QPaintEvent*) override;

    private:
        DynamicColor tint_;
    };

    // heard → write on one line; the heard side is cut first.
    class SuccessPairLine : public QWidget {
    public:
        explicit SuccessPairLine(QWidget* parent = nullptr);
        void set(const QString& heard, const QString& write);
        KitLabel* heard() const { return heard_; }
        KitLabel* arrow() const { return arrow_; }
        KitLabel* write() const { return write_; }

    private:
        KitLabel* heard_;
        KitLabel* arrow_;
        KitLabel* write_;
    };

    static const QColor& warnInk();   // #ffecb8
    static const QColor& errorInk();  // #ffc9d2

    QuickAccessAddPopover();
    ~QuickAccessAddPopover() override;

    std::function<std::vector<std::string>()> words = [] { return std::vector<std::string>{}; };
    std::function<std::vector<kit::ReplacementRule>()> rules = [] { return std::vector<kit::ReplacementRule>{}; };
    std::function<WordOutcome(const std::string&)> onAddWord;
    std::function<RuleOutcome(const std::string&, const std::string&)> onAddRule;

    // Recomputes the checks, warnings, button and blocks; runs after every edit and focus move.
    void refresh();
    // Switches to the confirmation.
    void succeed(const QString& title, const std::optional<std::pair<QString, QString>>& pair, const QString& subtitle,
                 const DynamicColor& tint, bool autoCloses, const std::optional<QColor>& subtitleInk = std::nullopt);
    // A sample state 0…10 for the review pictures (on a fresh popover).
    void qaShowState(int state);

    Mode mode() const { return mode_; }
    Block active() const { return active_; }
    std::optional<Block> failed() const { return failed_; }
    bool autoClosePending() const;

    VLPillField* vocabField() const { return vocabField_; }
    ReplacementPairField* pair() const { return pair_; }
    WarningLine* vocabWarning() const { return vocabWarning_; }
    WarningLine* ruleWarning() const { return ruleWarning_; }
    VLButton* addButton() const { return addButton_; }
    KitLabel* hintLabel() const { return hintLabel_; }
    QWidget* vocabBlock() const { return vocabBlock_; }
    QWidget* ruleBlock() const { return ruleBlock_; }
    QWidget* divider() const { return divider_; }
    QWidget* formStack() const { return formStack_; }
    QWidget* successStack() const { return successStack_; }
    CheckBadge* successCheck() const { return successCheck_; }
    KitLabel* successTitle() const { return successTitle_; }
    SuccessPairLine* successPair() const { return successPair_; }
    KitLabel* successSubtitle() const { return successSubtitle_; }
    // A block's alpha (1, or 0.55 while the other block is edited).
    double blockAlpha(Block block) const;
    // Whether the success stack sits at the top (true) or is centred.
    bool successTopAligned() const;

protected:
    void popoverWillShow() override;
    void popoverDidShow() override;
    void popoverDidDismiss() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void buildSuccess();
    void wire();
    void submit();
    void commitWord();
    void commitRule();
    void caretMoved();
    void showWordWarning(const std::optional<kit::VocabularyBudget::Rejection>& check);
    void showRuleWarning(const std::optional<kit::ReplacementRules::Rejection>& check);
    void showWordRefusal(const kit::VocabularyBudget::Rejection& rejection);
    void setBlockAlpha(QWidget* block, double alpha);
    void cancelAutoClose();
    void clearFields();
    std::string trimmedWord() const;

    VLPillField* vocabField_ = nullptr;
    WarningLine* vocabWarning_ = nullptr;
    ReplacementPairField* pair_ = nullptr;
    WarningLine* ruleWarning_ = nullptr;
    QWidget* divider_ = nullptr;
    KitLabel* hintLabel_ = nullptr;
    VLButton* addButton_ = nullptr;
    QWidget* vocabBlock_ = nullptr;
    QWidget* ruleBlock_ = nullptr;
    QWidget* formStack_ = nullptr;
    CheckBadge* successCheck_ = nullptr;
    KitLabel* successTitle_ = nullptr;
    SuccessPairLine* successPair_ = nullptr;
    KitLabel* successSubtitle_ = nullptr;
    QWidget* successText_ = nullptr;
    QWidget* successStack_ = nullptr;
    QVBoxLayout* successTextLayout_ = nullptr;
    QHBoxLayout* successLayout_ = nullptr;
    Mode mode_ = Mode::form;
    Block active_ = Block::vocabulary;
    std::optional<Block> failed_;
    // A refusal the vocabulary gave at the last commit; shown until the word is edited.
    std::optional<kit::VocabularyBudget::Rejection> refused_;
    std::shared_ptr<KitTimer> autoClose_;
    bool refreshing_ = false;
};

}  // namespace zeduv
