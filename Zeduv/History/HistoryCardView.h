#pragma once
// One history entry as a card of the history window's row (270 x 186): a meta row (time,
// indicator chips, pin mark), the text in a fading scroll area, an inline player that opens
// above the footer, and a footer (audio toggle, variant chip, character count, re-transcribe
// and re-style). In the trash: a restore button before the time and a status line. While the
// entry is re-transcribed or re-styled an overlay with a spinner covers the card.
//
// The owner assigns, in this order: cardHue, audioURL, the callbacks, activeStyleName,
// activeModelName, currentEngineName, trashState, canRestyle, originalText, then setEntry,
// setRetrying, setRestyling, setFolderBadge, setPinned. The card reports intents through the
// callbacks and never changes its own entry. Only one card's player is open at a time.
#include "Zeduv/Interface/KeyedAnimations.h"
#include "kit/HistoryCardIndicator.h"
#include "kit/HistoryCardText.h"
#include "kit/HistoryDate.h"
#include "kit/MetaRowLayout.h"
#include "kit/RelativeTimeFormatter.h"
#include "kit/TranscriptionEntry.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace zeduv {

class AudioPlayerService;
class CardGlyphButton;
class FlippedContainerView;
class CardTextLabel;
class HistoryIndicatorButton;
class HistoryPlayerStrip;
class HistoryVariantChip;
class KitLabel;
class KitTimer;
class SymbolView;
class TextScrollView;
class VLCometSpinner;

class HistoryCardView : public QWidget {
public:
    struct TrashState {
        kit::HistoryDate deletedAt;
        std::optional<std::int64_t> trashRetentionDays;  // nullopt: the trash is never purged
    };

    explicit HistoryCardView(QWidget* parent = nullptr);
    ~HistoryCardView() override;

    static constexpr QSize itemSize{270, 186};
    static constexpr double fadeHeight = 15;
    static constexpr int playerOpenHeight = 40;

    // --- Inputs (read by the refresh that setEntry runs: assign them first)
    std::optional<std::filesystem::path> audioURL;
    bool canRestyle = true;
    std::optional<std::string> originalText;
    std::string activeStyleName;
    std::string activeModelName;
    std::string currentEngineName;

    void setEntry(std::optional<kit::TranscriptionEntry> entry);
    const std::optional<kit::TranscriptionEntry>& entry() const { return entry_; }
    void setCardSelected(bool selected);
    bool isCardSelected() const { return selected_; }
    void setCardHue(double hue);
    double cardHue() const { return cardHue_; }
    void setFolderBadge(std::optional<kit::FolderBadge> badge);
    const std::optional<kit::FolderBadge>& folderBadge() const { return folderBadge_; }
    void setTrashState(std::optional<TrashState> state);
    const std::optional<TrashState>& trashState() const { return trashState_; }
    void setPinned(bool pinned);
    bool isPinned() const { return pinned_; }
    void setRetrying(bool retrying);
    bool isRetrying() const { return retrying_; }
    void setRestyling(bool restyling);
    bool isRestyling() const { return restyling_; }

    // --- Callbacks (each gets a copy of the entry)
    std::function<void(const kit::TranscriptionEntry&)> onPaste, onDelete, onRetry, onTogglePin, onRestore,
        onRetryFormatting;
    std::function<void(const std::string& folderID)> onOpenFolder;

    // --- Text
    std::optional<kit::HistoryCardText> textPresentation() const;
    void updateTextDisplay();
    bool toggleVariant(bool showOriginal);
    bool isShowingOriginal() const { return showingOriginal_; }

    // --- Indicators
    void updateIndicators();
    void layoutIndicators();
    std::vector<std::string> debugVisibleIndicatorKinds() const;
    const std::vector<kit::HistoryCardIndicator>& resolvedIndicators() const { return resolvedIndicators_; }
    const std::optional<kit::MetaRowLayout>& appliedLayout() const { return appliedLayout_; }
    const std::vector<HistoryIndicatorButton*>& indicatorButtons() const { return indicatorButtons_; }
    int indicatorBuildCount() const { return indicatorBuildCount_; }

    // --- Appearance
    void updateSelectionAppearance();
    void updateTrashAppearance();
    void updateLoadingOverlay();
    QColor borderColor() const { return borderColor_; }
    double borderWidth() const { return borderWidth_; }
    QString trashStatusText() const;
    double footerGap() const { return footerGap_; }

    // --- Actions and player
    void togglePlayer();
    void togglePlayerFromKeyboard();
    bool isPlayerExpanded() const { return playerExpanded_; }
    double currentReveal() const { return currentReveal_; }
    double audioDuration() const { return audioDuration_; }
    double playerHeight() const { return playerHeight_; }
    static HistoryCardView* currentlyExpandedCard();
    // The context menu (none without an entry).
    std::unique_ptr<QMenu> makeMenu();
    void copyText();

    // --- Views (renders, tests and the history window read them)
    KitLabel* timeLabel() const { return timeLabel_; }
    CardTextLabel* textLabel() const;
    TextScrollView* textScrollView() const { return textScrollView_; }
    FlippedContainerView* textContainer() const { return textContainer_; }
    KitLabel* countLabel() const { return countLabel_; }
    QWidget* loadingOverlay() const { return loadingOverlay_; }
    VLCometSpinner* cometSpinner() const { return cometSpinner_; }
    KitLabel* overlayLabel() const { return overlayLabel_; }
    SymbolView* pinIcon() const { return pinIcon_; }
    CardGlyphButton* restoreButton() const { return restoreButton_; }
    KitLabel* trashStatusLabel() const { return trashStatusLabel_; }
    QWidget* footerRow() const { return footerRow_; }
    QWidget* indicatorStack() const { return indicatorStack_; }
    CardGlyphButton* audioToggleButton() const { return audioToggleButton_; }
    HistoryVariantChip* variantChip() const { return variantChip_; }
    CardGlyphButton* retranscribeButton() const { return retranscribeButton_; }
    CardGlyphButton* restyleButton() const { return restyleButton_; }
    HistoryPlayerStrip* playerStrip() const { return playerStrip_; }

    // --- Seams: the clock of the time labels, the clock of the reveal (milliseconds), the
    // audio player (the shared one unless a test sets another).
    static std::function<kit::HistoryDate::TimePoint()> clock;
    static std::function<std::int64_t()> revealClock;
    static AudioPlayerService* playerOverride;
    static AudioPlayerService& audioPlayer();

    // The colours the card draws with (fixed, the same in both appearances).
    static QColor cardAccent();
    static QColor cardFailBorder();
    static QColor cardHairline();

    QSize sizeHint() const override { return itemSize; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void updateContent();
    void layoutCard();
    void layoutFooter();
    void applyPlayerState(bool animated);
    void startReveal(double target, double durationSeconds);
    void revealTick();
    void playPause();
    void seek(double fraction);
    void applyRestyleTooltip();
    void raise(const std::function<void(const kit::TranscriptionEntry&)>& callback);
    kit::HistoryDate::TimePoint now() const;

    KitLabel* timeLabel_;
    TextScrollView* textScrollView_;
    FlippedContainerView* textContainer_;
    KitLabel* countLabel_;
    QWidget* loadingOverlay_;
    VLCometSpinner* cometSpinner_;
    KitLabel* overlayLabel_;
    QWidget* indicatorStack_;
    SymbolView* pinIcon_;
    CardGlyphButton* restoreButton_;
    KitLabel* trashStatusLabel_;
    QWidget* footerRow_;
    CardGlyphButton* audioToggleButton_;
    HistoryVariantChip* variantChip_;
    CardGlyphButton* retranscribeButton_;
    CardGlyphButton* restyleButton_;
    HistoryPlayerStrip* playerStrip_;

    bool showingOriginal_ = false;
    kit::RelativeTimeFormatter timeFormatter_;
    std::vector<HistoryIndicatorButton*> indicatorButtons_;
    std::vector<kit::HistoryCardIndicator> resolvedIndicators_;
    std::optional<kit::MetaRowLayout> appliedLayout_;
    int indicatorBuildCount_ = 0;

    bool playerExpanded_ = false;
    std::shared_ptr<KitTimer> revealAnimator_;
    double currentReveal_ = 0;
    double revealFrom_ = 0;
    double revealTarget_ = 0;
    double revealDuration_ = 0;
    std::int64_t revealStart_ = 0;
    double audioDuration_ = 0;
    double playerHeight_ = 0;
    KeyedAnimations animations_;

    double footerGap_ = 7;
    bool countEndsAtRetranscribe_ = false;
    bool countEndsAtRestyle_ = true;

    double cardHue_ = 0;
    std::optional<kit::FolderBadge> folderBadge_;
    bool pinned_ = false;
    std::optional<kit::TranscriptionEntry> entry_;
    bool selected_ = false;
    std::optional<TrashState> trashState_;
    bool retrying_ = false;
    bool restyling_ = false;

    QColor borderColor_;
    double borderWidth_ = 1;
};

}  // namespace zeduv
