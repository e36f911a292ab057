#pragma once
// The settings window's vocabulary section: how full the vocabulary prompt is, a field to add
// a word (with the reason a word is refused), the words with their cost, the ones no longer
// sent struck through, and the replacement-rule editor under them. The settings window hands
// it the application's two stores every time the section is shown; store notifications keep
// it current while it exists (words or rules added from the orb included).
#include "Zeduv/Interface/ChromaPaneViewController.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Text/RefusalLook.h"
#include "Zeduv/Text/RefusalMessageRow.h"
#include "Zeduv/Text/ReplacementsSectionView.h"
#include "platform/core/Notifications.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace zeduv {

class BorderlessButton;
class KitLabel;
class Replacements;
class Vocabulary;

class VocabularySettingsViewController : public ChromaPaneViewController {
public:
    static constexpr int wordsPreviewCount = 3;

    VocabularySettingsViewController() = default;
    ~VocabularySettingsViewController() override;

    QString paneTitle() const override;
    QString paneSubtitle() const override { return {}; }
    void buildContent() override;

    const std::shared_ptr<Vocabulary>& vocabulary() const { return vocabulary_; }
    // Refreshes a loaded pane, so the words shown are the new store's.
    void setVocabulary(std::shared_ptr<Vocabulary> store);
    const std::shared_ptr<Replacements>& replacements() const { return replacements_; }
    // Hands the store on to the rule editor, which rebuilds its list and re-validates.
    void setReplacements(std::shared_ptr<Replacements> store);

    VLPillField* addTextField() const { return addTextField_; }
    VLButton* addButton() const { return addButton_; }
    QWidget* wordsHost() const { return wordsHost_; }
    QWidget* budgetHost() const { return budgetHost_; }
    RefusalMessageRow* messageRow() const { return messageRow_; }
    ReplacementsSectionView* replacementsSection() const { return replacementsSection_; }
    bool showsEveryWord() const { return showsEveryWord_; }
    const RefusalLook& currentLook() const { return look_; }

    void addCurrentWord();
    void showEveryWord();
    void deleteWord(int position);
    void handleVocabularyDidChange();
    void refresh();

private:
    void rebuildBudget();
    void rebuildWordsList();
    void validateWord(const QString& text);
    void applyLook(const RefusalLook& look);
    // `action` run while the pane exists.
    std::function<void()> guarded(std::function<void()> action);
    static void clearHost(QWidget* host);

    std::shared_ptr<Vocabulary> vocabulary_;
    std::shared_ptr<Replacements> replacements_;
    QPointer<VLPillField> addTextField_;
    QPointer<VLButton> addButton_;
    QPointer<QWidget> wordsHost_;
    QPointer<QWidget> budgetHost_;
    QPointer<RefusalMessageRow> messageRow_;
    QPointer<ReplacementsSectionView> replacementsSection_;
    bool showsEveryWord_ = false;
    RefusalLook look_;
    // Views may outlive the pane in a window that still holds them: their callbacks check it.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    platform::core::NotificationCenter::Observer vocabularyObserver_;
    platform::core::NotificationCenter::Observer replacementsObserver_;
};

}  // namespace zeduv
