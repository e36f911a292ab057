// The history strip's selection and key map: arrows, Return, Space, Delete and Escape, and
// typing that goes to the search field.
#include "Zeduv/History/HistoryWindowController.h"

#include "Zeduv/History/HistoryCardView.h"
#include "Zeduv/History/HistoryCollectionRow.h"
#include "Zeduv/History/HistoryStripPanel.h"
#include "Zeduv/Interface/VLPillField.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace zeduv {

std::optional<int> HistoryWindowController::selectedCard() const {
    return collectionView_ ? collectionView_->selectedIndex() : std::nullopt;
}

// Falls back to 0 when nothing is selected or the selection is past the filtered list. For
// example, selection 7 after a search leaves 5 entries gives 0. It returns 0 even for an empty
// list.
int HistoryWindowController::selectedOrFirstIndex() const {
    const auto sel = selectedCard();
    return sel && *sel < int(filteredEntries_.size()) ? *sel : 0;
}

void HistoryWindowController::selectCard(std::optional<int> index, bool centre) {
    if (!collectionView_) return;
    // Clearing first means the index is always set from a blank selection, even when it equals the
    // current one.
    collectionView_->setSelectedIndex(std::nullopt);
    collectionView_->setSelectedIndex(index);
    if (index && centre) collectionView_->scrollToCentre(*index, false);
}

void HistoryWindowController::moveSelection(int delta) {
    const auto sel = selectedCard();
    // The rules get the current position (nullopt when none), the step and the entry count. No
    // target means the selection stays put.
    const auto target = kit::HistoryStripRules::moveTarget(
        sel ? std::optional<std::size_t>(std::size_t(*sel)) : std::nullopt, delta, filteredEntries_.size());
    if (!target) return;
    collectionView_->setSelectedIndex(std::nullopt);
    collectionView_->setSelectedIndex(int(*target));
    collectionView_->scrollToCentre(int(*target), true);
}

void HistoryWindowController::toggleSelectedCardVariant(bool showOriginal) {
    if (HistoryCardView* card = cardView(selectedCard())) card->toggleVariant(showOriginal);
}

void HistoryWindowController::toggleSelectedCardPlayer() {
    if (HistoryCardView* card = cardView(selectedCard())) card->togglePlayerFromKeyboard();
}

bool HistoryWindowController::isEditingSearch() const {
    // Editing means the search field is both the panel's focus widget and actually focused.
    return panel_ && searchField_ && panel_->focusWidget() == searchField_->textField && searchField_->textField->hasFocus();
}

bool HistoryWindowController::forwardKeyToSearchField(int key, const QString& text, Qt::KeyboardModifiers modifiers) {
    QLineEdit* field = searchField_->textField;
    // A key already on its way to the field goes on by itself.
    if (keyTarget_ == field) return false;
    if (!field->hasFocus()) {
        field->setFocus();
        searchField_->refreshFocus(panel_);
    }
    // With its modifiers, so that chords (Ctrl+V, Ctrl+A, Ctrl+Z ...) do what they do in the field.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    // forwarding_ makes eventFilter ignore this synthetic press, which would otherwise come back
    // through handleKey.
    forwarding_ = true;
    QCoreApplication::sendEvent(field, &press);
    forwarding_ = false;
    // True tells eventFilter to swallow the original press, since the copy has already reached the
    // field.
    return true;
}

bool HistoryWindowController::handleKey(int key, const QString& text, Qt::KeyboardModifiers modifiers) {
    const bool editing = isEditingSearch();
    const bool emptySearch = searchField_->textField->text().isEmpty();
    switch (key) {
    // Return pastes the selected entry even while the search is being typed.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pasteSelectedEntry();
        return true;
    case Qt::Key_Space:
        if (editing) return false;
        toggleSelectedCardPlayer();
        return true;
    case Qt::Key_Backspace:
        // With text in the search, Backspace edits it (for example "ab" becomes "a"). Only with an
        // empty search does it delete the selected card.
        if (!emptySearch) return forwardKeyToSearchField(key, text, modifiers);
        deleteSelectedEntry();
        return true;
    case Qt::Key_Delete:
        deleteSelectedEntry();
        return true;
    case Qt::Key_Escape:
        // Escape works in two stages. With a query, it clears the search, returns focus to the
        // panel, reloads and selects the first card. With an empty search, it closes the strip.
        if (emptySearch) {
            closeWindow();
            return true;
        }
        searchField_->textField->clear();
        searchField_->textField->clearFocus();
        panel_->setFocus();
        searchField_->refreshFocus(panel_);
        reloadFolderBar();
        reloadCardsCollection();
        if (!filteredEntries_.empty()) selectCard(0);
        return true;
    case Qt::Key_Left:
        if (editing) return false;
        moveSelection(-1);
        return true;
    case Qt::Key_Right:
        if (editing) return false;
        moveSelection(1);
        return true;
    case Qt::Key_Down:
        // Down asks for the original variant and Up for the other. Both act even while typing.
        toggleSelectedCardVariant(true);
        return true;
    case Qt::Key_Up:
        toggleSelectedCardVariant(false);
        return true;
    default:
        // Keys that carry no text, such as modifiers or function keys, are not consumed. Any key
        // with text goes to the search.
        if (text.isEmpty()) return false;
        return forwardKeyToSearchField(key, text, modifiers);
    }
}

bool HistoryWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Installed application-wide, so it acts only on key presses aimed at widgets in the panel's
    // window. It skips its own forwarded presses and stands aside while an alert is presented over
    // the panel.
    if (event->type() != QEvent::KeyPress || forwarding_ || !panel_ || !panel_->isVisible()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != panel_) return false;
    if (alerts && alerts->isPresenting(panel_)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // keyTarget_ is set only while handleKey runs, so forwardKeyToSearchField can see where the
    // press was headed.
    keyTarget_ = watched;
    const bool consumed = handleKey(key->key(), key->text(), key->modifiers());
    keyTarget_ = nullptr;
    return consumed;
}

}  // namespace zeduv
