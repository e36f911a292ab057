#pragma once
// The item of the history window's card row: it hosts one HistoryCardView, keeps the card's
// selection border in step with the row's selection, closes the card's tooltips when the
// item is reused, and holds the callbacks the window sets for the entry it shows (the card
// raises them; the item never does).
#include "kit/TranscriptionEntry.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

namespace zeduv {

class HistoryCardView;

class HistoryCollectionViewItem {
public:
    static constexpr const char* identifier = "HistoryCollectionViewItem";

    HistoryCollectionViewItem() = default;
    ~HistoryCollectionViewItem();
    HistoryCollectionViewItem(const HistoryCollectionViewItem&) = delete;
    HistoryCollectionViewItem& operator=(const HistoryCollectionViewItem&) = delete;

    // Creates the card once (a child of `parent`); later calls give the same card.
    HistoryCardView* loadView(QWidget* parent = nullptr);
    HistoryCardView* cardView() const { return cardView_; }

    bool isSelected() const { return selected_; }
    // Also the card's selection border (which closes its player when deselected).
    void setSelected(bool selected);

    // Before the item shows another entry: tooltips of the card (or inside it) go at once.
    void prepareForReuse();

    std::function<void(const kit::TranscriptionEntry&)> onPaste, onDelete, onRetry, onTogglePin, onRestore,
        onRetryFormatting;
    std::function<void(const std::string& folderID)> onOpenFolder;

private:
    QPointer<HistoryCardView> cardView_;
    bool ownsCard_ = false;
    bool selected_ = false;
};

}  // namespace zeduv
