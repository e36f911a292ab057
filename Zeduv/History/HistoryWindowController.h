#pragma once
// The history strip: a frameless panel across the bottom of the screen under the pointer
// with a search field, the folder bar and the trash chip, one row of history cards and a
// strip of key hints. It takes the keyboard while shown (an application event filter runs
// the key map), closes on a click outside it (raw button presses of the whole desktop), and
// pastes a card back into the window that was active when it opened. Trash, deletion,
// folders, drag and drop, re-transcription and re-styling are operations of this
// controller; the cards and chips are views of their own. Main thread only. Created once,
// hidden, and kept.
#include "Zeduv/History/AlertPresenter.h"
#include "kit/AIStyle.h"
#include "kit/FormattingEngine.h"
#include "kit/Folder.h"
#include "kit/HistoryStripRules.h"
#include "kit/TranscriptionEngine.h"
#include "kit/TranscriptionEntry.h"
#include "kit/TranscriptionOutcome.h"
#include "platform/core/Expected.h"
#include "platform/desktop/ActiveWindow.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMimeData;
class QHBoxLayout;
class QLabel;

namespace kit {
class TranscriptPostProcessor;
class TranscriptionHistory;
}
namespace platform::desktop {
class RawButtonMonitor;
}

namespace zeduv {

class AudioPlayerService;
class BlurBackgroundView;
class CloudAvailability;
class FormattingService;
class HistoryCardView;
class HistoryCollectionRow;
class LocalModelSource;
class HistoryEmptyStateView;
class HistoryStripPanel;
class TrashChipView;
class VLButton;
class VLPillField;

class HistoryWindowController : public QObject {
public:
    using TranscribeResult = platform::core::Expected<kit::TranscriptionOutcome, kit::TranscriptionError>;
    using TranscribeCompletion = std::function<void(TranscribeResult)>;
    // Transcribes 16 kHz mono samples with the user's engine (samples, language code,
    // vocabulary words, the local model's label) and calls the completion once, from any
    // thread.
    using Transcribe = std::function<void(std::vector<float>, std::string, std::vector<std::string>, std::string,
                                          TranscribeCompletion)>;

    explicit HistoryWindowController(kit::TranscriptionHistory& history, QObject* parent = nullptr);
    ~HistoryWindowController() override;

    // --- Seams (the application's own unless a test sets them)
    AudioPlayerService* player = nullptr;  // the shared player when unset
    std::unique_ptr<AlertPresenter> alerts;
    // The window that had the keyboard when the strip opened.
    std::function<std::optional<platform::desktop::ActiveWindow>()> currentWindow;
    std::function<void(const platform::desktop::ActiveWindow&)> activateWindow;
    // The paste into the focused window, and the clipboard-only fall-back.
    std::function<void(const std::string&)> paste;
    std::function<void(const std::string&)> copyToClipboard;
    // The screens (frame and available area) and the pointer, in window-system coordinates.
    std::function<std::vector<kit::HistoryStripRules::Screen>()> screens;
    std::function<QPoint()> pointer;
    // Whether the strip watches raw button presses (off in tests without X).
    bool watchesOutsideClicks = true;

    // The system alert sound of a failed re-style (QApplication::beep unless a test sets it).
    std::function<void()> beep;

    // --- Injected by the application before each showing
    // The on-device recognizer: a re-transcription needs its model loaded; it transcribes
    // when `transcribe` is not set.
    std::shared_ptr<LocalModelSource> transcriptionService;
    // Rewrites with the active AI style; without it nothing is re-styled.
    std::shared_ptr<FormattingService> formattingService;
    std::shared_ptr<CloudAvailability> cloudAvailability;
    // Gives the current replacement rules.
    std::shared_ptr<kit::TranscriptPostProcessor> postProcessor;
    std::string selectedLanguage = "auto";
    std::function<std::vector<std::string>()> vocabularyWords;
    Transcribe transcribe;

    // --- Showing and closing
    QWidget* window() const;
    bool isVisible() const;
    void showWindow();
    void closeWindow();
    void toggle();
    void positionOnScreenWithMouse();
    // A press anywhere on the desktop at a global position (physical = logical here).
    void outsideClick(QPoint global);

    // --- Reloads
    void reloadFolderBar();
    void reloadCardsCollection();
    void searchChanged();

    // --- Keys: the key map; true when the key was consumed.
    bool handleKey(int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool isEditingSearch() const;
    void moveSelection(int delta);
    void toggleSelectedCardVariant(bool showOriginal);
    void toggleSelectedCardPlayer();

    // --- Trash, deletion, paste-back
    void trashChipClicked();
    void emptyTrashRequested();
    void handleDropToTrash(const std::string& entryID);
    void deleteSelectedEntry();
    void deleteEntry(const kit::TranscriptionEntry& entry);
    void confirmPermanentDelete(const kit::TranscriptionEntry& entry, std::optional<int> restoreSelectionAt);
    void restoreEntry(const kit::TranscriptionEntry& entry);
    void pasteSelectedEntry();
    void pasteEntry(const kit::TranscriptionEntry& entry, std::optional<int> fromIndex);
    void handleDoubleClick(QPoint contentPoint);

    // --- Re-transcription and re-styling (each runs once per entry at a time; the work is
    // off the main thread, the store is written back on it)
    void retryTranscription(const kit::TranscriptionEntry& entry);
    void restyleEntry(const kit::TranscriptionEntry& entry);
    void setRetryIndicator(const std::string& entryID, bool retrying);
    void setRestyleIndicator(const std::string& entryID, bool restyling);
    // The engine a re-transcription would use now: the local model's label, or the cloud's
    // name while the cloud engine is in use; empty without a local service.
    std::string currentEngineDisplayName() const;
    // A formatting service is present and an AI style other than none is selected.
    bool styleWanted() const;

    // --- Folders
    void selectFolder(const std::string& folderID);
    void addFolderTapped();
    double nextHueForNewFolder() const;
    void renameFolderTapped(const kit::Folder& folder);
    void changeColorTapped(const kit::Folder& folder, double hue);
    void deleteFolderTapped(const kit::Folder& folder);
    void setDefaultFolder(const kit::Folder& folder);
    std::string displayName(const kit::Folder& folder) const;

    // --- Drag and drop (the folder bar's drag steps, with the dragged data)
    bool canDragFolderChip(int index) const;
    bool canDragCard(int index) const;
    std::unique_ptr<QMimeData> folderDragData(int index) const;
    std::unique_ptr<QMimeData> cardDragData(int index) const;
    void folderDragBegan(int index);
    // `onItem` is the chip under the pointer, `gap` the gap index (0 … count).
    bool validateFolderBarDrop(const QMimeData* mime, std::optional<int> onItem, int gap, bool fromThisProcess);
    bool acceptFolderBarDrop(const QMimeData* mime, std::optional<int> onItem, bool fromThisProcess);
    void dragEnded(bool fromFolderBar);
    void applyEntryDropHighlight(std::optional<int> index, bool isTarget);

    // --- State (read by tests and the views)
    const std::vector<kit::TranscriptionEntry>& filteredEntries() const { return filteredEntries_; }
    const std::vector<kit::Folder>& foldersSnapshot() const { return foldersSnapshot_; }
    const std::optional<std::string>& selectedFolderID() const { return selectedFolderID_; }
    bool isTrashSelected() const { return isTrashSelected_; }
    std::optional<int> selectedCard() const;
    // The selected card's index when it is one of the filtered entries, else the first's.
    int selectedOrFirstIndex() const;
    void selectCard(std::optional<int> index, bool centre = false);
    std::optional<int> selectedChip() const { return selectedChip_; }
    const std::optional<platform::desktop::ActiveWindow>& previousWindow() const { return previousWindow_; }
    std::optional<int> entryDropTargetIndex() const { return entryDropTargetIndex_; }
    std::set<std::string> retryingIDs, restylingIDs;

    // Views.
    VLPillField* searchField() const;
    VLButton* emptyTrashButton() const;
    TrashChipView* trashChip() const;
    HistoryEmptyStateView* emptyStateView() const;
    BlurBackgroundView* backgroundView() const;
    HistoryCollectionRow* collectionView() const;
    HistoryCollectionRow* folderBar() const;
    QWidget* dropIndicator() const;
    std::vector<QString> keyboardHints() const;
    double chipWidth(const kit::Folder& folder) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupUI();
    void refreshKeyboardHints();
    void updateEmptyState(const std::string& query);
    void updateTrashChipCount();
    void updateEmptyTrashButton();
    void layoutViews();
    bool forwardKeyToSearchField(int key, const QString& text, Qt::KeyboardModifiers modifiers);
    void stopPlaybackIfPlaying(const kit::TranscriptionEntry& entry);
    void selectChip(std::optional<int> index);
    void showDropIndicator();
    void hideDropIndicator();
    AudioPlayerService& audio() const;
    QWidget* makeChip(int index);
    QWidget* makeCard(int index);
    static void setCardSelected(QWidget* card, bool selected);
    HistoryCardView* cardView(std::optional<int> index) const;
    HistoryCardView* cardForEntry(const std::string& entryID) const;
    static std::vector<kit::HistoryStripRules::Screen> systemScreens();
    const kit::Folder* folderOf(const kit::TranscriptionEntry& entry) const;
    bool allEntriesShown() const;
    void startMonitoringClicksOutside();
    void stopMonitoring();

    // The fields a finished re-transcription or re-style writes.
    struct EntryRewrite {
        std::string text;
        std::optional<std::string> rawText, formattedByModel, formattedByStyle, engine;
        std::optional<bool> formattingFailed;
    };
    std::string cleaned(const std::string& text) const;
    bool entryExists(const std::string& entryID) const;
    void retryWithSamples(const kit::TranscriptionEntry& entry, std::vector<float> samples);
    void retryTranscribed(const kit::TranscriptionEntry& entry, TranscribeResult result);
    void finishRetry(const std::string& entryID, const EntryRewrite& rewrite);
    void retryFailed(const std::string& entryID, const std::string& why);
    void restyled(const kit::TranscriptionEntry& entry, const std::string& source, const std::string& cleanedSource,
                  const kit::AIStyle& style, const kit::FormattingResult& result);

    kit::TranscriptionHistory& history_;
    QPointer<HistoryStripPanel> panel_;
    QPointer<BlurBackgroundView> background_;
    QPointer<VLPillField> searchField_;
    QPointer<VLButton> emptyTrashButton_;
    QPointer<HistoryCollectionRow> folderBar_;
    QPointer<HistoryCollectionRow> collectionView_;
    QPointer<TrashChipView> trashChip_;
    QPointer<HistoryEmptyStateView> emptyStateView_;
    QPointer<QWidget> hintStrip_;
    QHBoxLayout* hintLayout_ = nullptr;
    QPointer<QWidget> dropIndicator_;

    std::vector<kit::TranscriptionEntry> filteredEntries_;
    std::vector<kit::Folder> foldersSnapshot_;
    std::optional<std::string> selectedFolderID_;
    std::optional<int> selectedChip_;
    bool isTrashSelected_ = false;
    bool keysInstalled_ = false;
    bool closing_ = false;
    bool forwarding_ = false;
    QObject* keyTarget_ = nullptr;
    std::optional<platform::desktop::ActiveWindow> previousWindow_;
    std::unique_ptr<platform::desktop::RawButtonMonitor> clickMonitor_;

    std::optional<std::string> dragSourceID_;
    std::optional<std::vector<std::string>> dragOriginalOrder_;
    bool dragDidAccept_ = false;
    std::optional<int> entryDropTargetIndex_;
};

}  // namespace zeduv
