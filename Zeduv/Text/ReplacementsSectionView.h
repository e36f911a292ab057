#pragma once
// The rule editor of the Vocabulary pane: a pair field and an add button with the reason a
// pair would be refused, a search row once the list holds 12 rules, the rules card (rows that
// edit and delete in place) or, while there are none, an empty-state card with two example
// chips. It edits the store through add, update and remove and never touches the file.
//
// It holds the store weakly; the pane hands it over. Changes made elsewhere (the orb's add
// popover) arrive through storeDidChange(); while a row is editing they wait until it closes.
#include "Zeduv/Text/RefusalLook.h"
#include "Zeduv/Text/ReplacementListView.h"
#include "Zeduv/Lexicon/ReplacementSearch.h"
#include "Zeduv/Lexicon/Replacements.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace zeduv {

class ChromaCardView;
class ExampleChipButton;
class KitLabel;
class RefusalMessageRow;
class ReplacementPairField;
class ReplacementRowView;
class VLButton;
class VLPillField;

class ReplacementsSectionView : public QWidget {
public:
    static constexpr int searchAppearsAt = 12;

    explicit ReplacementsSectionView(QWidget* parent = nullptr);

    std::shared_ptr<Replacements> replacements() const { return replacements_.lock(); }
    // Stores the store (weakly) and then rebuilds the list and re-validates the entry; the same
    // store again while a row is editing rebuilds once the row closes.
    void setReplacements(const std::shared_ptr<Replacements>& store);

    ReplacementPairField* const pair;
    VLButton* const addButton;
    RefusalMessageRow* const messageRow;
    VLPillField* const searchField;
    QWidget* const searchRow;
    QWidget* const listHost;
    KitLabel* const countLabel;
    KitLabel* const footerCount;
    QVBoxLayout* const stack;

    const QString& query() const { return query_; }
    std::optional<std::size_t> duplicateIndex() const { return duplicateIndex_; }
    // The list of the rules card, or null while the empty state shows.
    ReplacementListView* list() const { return list_; }
    std::vector<ExampleChipButton*> exampleChips() const;
    // The refusal the entry shows now.
    const RefusalLook& currentLook() const { return look_; }

    void rebuildList();
    void validate();
    void addCurrent();
    std::vector<VisibleRule> visibleRules() const;
    void exampleTapped(ExampleChipButton* chip);
    void editTheDuplicate();
    // The store changed (possibly elsewhere): rebuild when the rules differ from those shown.
    void storeDidChange();

private:
    std::vector<kit::ReplacementRule> storeRules() const;
    void applyLook(const RefusalLook& look);
    void retireListContent();
    QWidget* makeRulesCard(const std::vector<kit::ReplacementRule>& rules);
    QWidget* makeEmptyCard();
    void deleteRule(int index);
    Replacements::WriteOutcome saveRow(int index, const QString& heard, const QString& write);
    void openRow(int index, bool focusingWrite);
    bool anyRowEditing() const;
    ReplacementRowView* rowAt(int index) const;

    std::weak_ptr<Replacements> replacements_;
    QString query_;
    std::optional<std::size_t> duplicateIndex_;
    std::optional<std::size_t> flashIndex_;
    QPointer<ReplacementListView> list_;
    QPointer<QWidget> listContent_;
    std::vector<kit::ReplacementRule> shownRules_;
    bool rebuildPending_ = false;
    RefusalLook look_;
};

}  // namespace zeduv
