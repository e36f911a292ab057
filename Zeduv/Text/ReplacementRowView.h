#pragma once
// One replacement rule in the rules card: heard text, arrow, write text, an "Edit" hint on
// hover and a delete cross. A click turns the row into an inline editor (a pair field and a
// save button); the row changes nothing itself: it hands the edited pair to its owner
// through onSave and a deletion through onDelete, and the owner rebuilds the list.
//
// Owners rebuild the list from inside a row's own handlers (its click, its delete button,
// its editor's Return): old rows are retired there and deleted later, never under their feet.
#include "Zeduv/Interface/DynamicColor.h"
#include "Zeduv/Interface/KeyedAnimations.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Text/ReplacementPairField.h"
#include "Zeduv/Lexicon/Replacements.h"
#include "kit/ReplacementRule.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zeduv {

class BorderlessButton;
class KitLabel;
class ReplacementListView;

class ReplacementRowView : public QWidget {
public:
    static constexpr int rowHeight = 38;
    static constexpr int flashMs = 1200;
    static constexpr int unflashMs = 250;

    ReplacementRowView(kit::ReplacementRule rule, int index, QWidget* parent = nullptr);

    const kit::ReplacementRule& rule() const { return rule_; }
    // The rule's position in the store (not in the filtered list on screen).
    int index() const { return index_; }

    KitLabel* const heardLabel;
    KitLabel* const arrow;
    KitLabel* const writeLabel;
    KitLabel* const editLabel;
    BorderlessButton* const deleteButton;
    QWidget* const newEdge;
    ReplacementPairField* editor() const { return editor_; }
    VLButton* saveButton() const { return saveButton_; }

    std::function<void(int index)> onDelete;
    // Saves the edited pair; `saved` closes the editor, anything else keeps it open, tinted.
    std::function<Replacements::WriteOutcome(int index, const QString& heard, const QString& write)> onSave;
    // Opening this row saved another row and its owner rebuilt the list, so this row is gone:
    // the owner opens the rule at `index` in the new list instead.
    std::function<void(int index, bool focusingWrite)> onOpenInRebuiltList;
    // The editor closed (saved, cancelled or ended by the owner).
    std::function<void()> onEditingEnded;

    bool isEditing() const { return editing_; }
    void beginEditing(bool focusingWrite);
    void endEditing();
    void flashAsNew();

    // The list's hover look; rows that are editing keep theirs.
    void setHovered(bool hovered);
    bool isHovered() const { return hovered_; }

    // The owner replaced the list: the row forgets its callbacks and saves nothing more.
    void retire();
    bool isRetired() const { return retired_; }

    // What the paint code draws, for owners and tests.
    std::optional<QColor> backgroundColor() const;
    double cornerRadius() const { return editing_ ? 12 : 0; }
    bool showsEditingOutline() const { return editing_; }
    bool isFlashing() const { return !newEdge->isHidden(); }
    const KeyedAnimations& animations() const { return animations_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class ReplacementListView;
    // Saves through onSave; the editor closes on success and takes the refusal's tint otherwise.
    void commit();
    void layoutContents();
    void showLabels(bool shown);

    kit::ReplacementRule rule_;
    int index_;
    QPointer<ReplacementPairField> editor_;
    QPointer<VLButton> saveButton_;
    bool editing_ = false;
    bool hovered_ = false;
    bool retired_ = false;
    std::optional<DynamicColor> background_;
    KeyedAnimations animations_;
    double unflash_ = 0;  // the flash colour's share while it fades
};

}  // namespace zeduv
