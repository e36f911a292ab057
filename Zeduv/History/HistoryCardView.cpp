/*
 * Draws one history card and lays out its children. The card is a rounded surface whose border
 * shows selection or a failed rewrite. It holds a meta row of time label, pin and indicator chips,
 * a scrollable text area with the styled, original, diff or fallback text, an optional audio
 * player strip, a footer of action buttons, and a loading overlay while re-transcribing or
 * re-styling. The host feeds it through setEntry and the other setters, which refresh the affected
 * parts; most of these end in layoutCard, which recomputes every child's geometry from the card's
 * size. Actions reach the host through callbacks called with a copy of the entry via raise(). One
 * shared QPointer tracks the single card whose player is open, and playback goes through one
 * shared audio service.
 */
#include "Zeduv/History/HistoryCardView.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Audio/AudioPlayerService.h"
#include "Zeduv/History/CardGlyphButton.h"
#include "Zeduv/History/CardTextLabel.h"
#include "Zeduv/History/FlippedContainerView.h"
#include "Zeduv/History/HistoryIndicatorButton.h"
#include "Zeduv/History/HistoryPlayerStrip.h"
#include "Zeduv/History/HistoryVariantChip.h"
#include "Zeduv/History/SymbolView.h"
#include "Zeduv/History/TextScrollView.h"
#include "Zeduv/History/WaveformView.h"
#include "Zeduv/History/WordDiff.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/KitTimers.h"
#include "Zeduv/Interface/MotionPreference.h"
#include "Zeduv/Interface/PlainText.h"
#include "Zeduv/Interface/TimingCurve.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLCometSpinner.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLIcon.h"
#include "Zeduv/Interface/VLTooltipController.h"
#include "kit/PlaybackTimeText.h"
#include "kit/TrashStatus.h"
#include "platform/audio/AudioFile.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <chrono>
#include <cmath>

namespace zeduv {

namespace {

// The desktop's orange of a failed rewrite.
const DynamicColor& systemOrange() {
    // Two variants picked by appearance when resolved against a widget; the fallback text uses it
    // in updateTextDisplay.
    static const DynamicColor color = vlDynamic(hexColor("#ff9f0a"), hexColor("#c96a00"));
    return color;
}

// A function-local static shared by all cards that names the card whose player is open. The
// QPointer clears itself if that card is destroyed.
QPointer<HistoryCardView>& expandedCard() {
    static QPointer<HistoryCardView> card;
    return card;
}

// The loading overlay: a translucent surface over the whole card.
class LoadingOverlay : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Resolved on every paint so the overlay follows the current appearance; the 0.82 alpha
        // lets the card show faintly through.
        QColor fill = VLColor::surface1().resolve(this);
        fill.setAlphaF(0.82f);
        QPainterPath path;
        // Uses the same 18-point corner radius as the card surface in paintEvent, so the overlay
        // matches the card's outline.
        path.addRoundedRect(QRectF(rect()), 18, 18);
        p.fillPath(path, fill);
    }
};

// Every footer button shares this look: a 19-point glyph on a 24 by 24 button with radius 8.
// layoutFooter sets the final positions.
CardGlyphButton* footerButton(VLIcon::Name glyph, QWidget* parent) {
    auto* b = new CardGlyphButton(parent);
    b->setGlyph(VLIcon::glyph(glyph, 19), 19);
    b->setTint(VLColor::accentSoft());
    b->setFill(VLColor::cardControl());
    b->setCornerRadius(8);
    b->resize(24, 24);
    return b;
}

}  // namespace

// Empty by default, and now() then falls back to the reference clock; setting it fixes the time
// that the time and trash texts are computed from.
std::function<kit::HistoryDate::TimePoint()> HistoryCardView::clock;
// Empty by default, and the reveal animation then reads the steady clock in milliseconds.
std::function<std::int64_t()> HistoryCardView::revealClock;
// Null by default, meaning the shared AudioPlayerService; a non-null override redirects playback
// for every card.
AudioPlayerService* HistoryCardView::playerOverride = nullptr;

AudioPlayerService& HistoryCardView::audioPlayer() {
    return playerOverride ? *playerOverride : AudioPlayerService::shared();
}

QColor HistoryCardView::cardAccent() { return hexColor("#a76cff"); }
QColor HistoryCardView::cardFailBorder() {
    QColor c = hexColor("#ff8c5e");
    // Half opaque, so the border of a failed rewrite is softer than the selection border.
    c.setAlphaF(0.5f);
    return c;
}
QColor HistoryCardView::cardHairline() {
    QColor c = hexColor("#e9e4ff");
    // A nearly transparent hairline for a card that is neither selected nor failed.
    c.setAlphaF(0.08f);
    return c;
}

HistoryCardView* HistoryCardView::currentlyExpandedCard() { return expandedCard().data(); }

kit::HistoryDate::TimePoint HistoryCardView::now() const {
    return clock ? clock() : platform::core::ReferenceDate::now();
}

HistoryCardView::HistoryCardView(QWidget* parent)
    : QWidget(parent),
      timeLabel_(nullptr),
      textScrollView_(new TextScrollView(this)),
      textContainer_(new FlippedContainerView()),
      countLabel_(nullptr),
      loadingOverlay_(nullptr),
      cometSpinner_(nullptr),
      overlayLabel_(nullptr),
      indicatorStack_(nullptr),
      pinIcon_(nullptr),
      restoreButton_(nullptr),
      trashStatusLabel_(nullptr),
      footerRow_(nullptr),
      audioToggleButton_(nullptr),
      variantChip_(nullptr),
      retranscribeButton_(nullptr),
      restyleButton_(nullptr),
      playerStrip_(nullptr),
      timeFormatter_([](const std::string& key) { return L(key); }) {
    // Starts at itemSize; any later resize reaches layoutCard through resizeEvent.
    resize(itemSize);

    // Text area first: the meta row sits above it.
    textScrollView_->setWidget(textContainer_);
    textContainer_->setAutoFillBackground(false);  // setWidget turns it on

    timeLabel_ = new KitLabel(QString(), this);
    timeLabel_->setFont(VLFont::system(10.5, QFont::DemiBold));
    timeLabel_->setColor(VLColor::cardMetaText());
    timeLabel_->setElideMode(Qt::ElideNone);

    indicatorStack_ = new QWidget(this);

    pinIcon_ = new SymbolView("pin.fill", 11, SymbolImage::Weight::semibold, hexColor("#ffd60a"), this);
    pinIcon_->hide();

    restoreButton_ = new CardGlyphButton(this);
    restoreButton_->setGlyph(SymbolImage::image("arrow.uturn.backward.circle.fill", 16, SymbolImage::Weight::semibold), 16);
    restoreButton_->setTint(hexColor("#58d68d"));
    restoreButton_->tooltipTitle = Lq("history.trash.card.restore");
    restoreButton_->setAccessibleName(restoreButton_->tooltipTitle);
    restoreButton_->hide();
    // Goes through raise(), so the click does nothing without an entry or an onRestore callback.
    QObject::connect(restoreButton_, &QPushButton::clicked, this, [this] { raise(onRestore); });

    trashStatusLabel_ = new KitLabel(QString(), this);
    trashStatusLabel_->setFont(VLFont::system(10, QFont::Medium));
    // Small text: the card's meta colour reads on the card in both appearances.
    trashStatusLabel_->setColor(VLColor::cardMetaText());
    trashStatusLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    trashStatusLabel_->hide();

    playerStrip_ = new HistoryPlayerStrip(this);
    playerStrip_->hide();
    // The strip's callbacks capture a QPointer, so a call after the card is destroyed does
    // nothing.
    playerStrip_->onPlayPause = [self = QPointer<HistoryCardView>(this)] {
        if (self) self->playPause();
    };
    playerStrip_->onSeek = [self = QPointer<HistoryCardView>(this)](double fraction) {
        if (self) self->seek(fraction);
    };

    footerRow_ = new QWidget(this);
    audioToggleButton_ = footerButton(VLIcon::Name::audioToggle, footerRow_);
    QObject::connect(audioToggleButton_, &QPushButton::clicked, this, [this] { togglePlayer(); });
    variantChip_ = new HistoryVariantChip(footerRow_);
    variantChip_->onClick = [self = QPointer<HistoryCardView>(this)] {
        // Flips between the original and the styled text; toggleVariant refuses when the entry has
        // no raw text.
        if (self) self->toggleVariant(!self->showingOriginal_);
    };
    countLabel_ = new KitLabel(QString(), footerRow_);
    countLabel_->setFont(VLFont::tabular(VLFont::system(9.5, QFont::Medium)));
    // Small text: the card's meta colour reads on the card in both appearances.
    countLabel_->setColor(VLColor::cardMetaText());
    countLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    countLabel_->setElideMode(Qt::ElideNone);
    retranscribeButton_ = footerButton(VLIcon::Name::retranscribe, footerRow_);
    QObject::connect(retranscribeButton_, &QPushButton::clicked, this, [this] { raise(onRetry); });
    restyleButton_ = footerButton(VLIcon::Name::restyle, footerRow_);
    QObject::connect(restyleButton_, &QPushButton::clicked, this, [this] { raise(onRetryFormatting); });

    loadingOverlay_ = new LoadingOverlay(this);
    loadingOverlay_->hide();
    cometSpinner_ = new VLCometSpinner(loadingOverlay_);
    // A resolved colour does not follow the appearance, so the hole colour is set here and set
    // again on every appearance change below.
    cometSpinner_->setHoleColor(VLColor::cardSurface().resolve(this));
    overlayLabel_ = new KitLabel(Lq("history.retranscribing"), loadingOverlay_);
    overlayLabel_->setFont(VLFont::system(10.5, QFont::DemiBold));
    overlayLabel_->setColor(VLColor::accentSoft());
    overlayLabel_->setAlignment(Qt::AlignCenter);

    // The player starts closed and the border starts as a hairline, before any entry is set.
    applyPlayerState(false);
    updateSelectionAppearance();

    // Text colours are resolved into the label when the text is set, so the text is rebuilt when
    // the appearance changes.
    QObject::connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, [this] {
        cometSpinner_->setHoleColor(VLColor::cardSurface().resolve(this));
        updateTextDisplay();
        update();
    });
}

HistoryCardView::~HistoryCardView() {
    // Cancels a pending reveal tick so it cannot run against a destroyed card.
    if (revealAnimator_) revealAnimator_->cancel();
    // The row rebuilds its cards (pin, search, delete, move): audio whose player goes with
    // its card stops, so no sound plays behind a card that offers Play.
    if (expandedCard() == this) {
        expandedCard() = nullptr;
        AudioPlayerService& player = audioPlayer();
        // Stops the shared player only if it still holds this card's file; another card's playback
        // is left alone.
        if (audioURL && player.currentURL() == audioURL) player.stop();
    }
    VLTooltipController::shared().dismiss(this);
}

CardTextLabel* HistoryCardView::textLabel() const { return textContainer_->label(); }

// ---------------------------------------------------------------- inputs

void HistoryCardView::setEntry(std::optional<kit::TranscriptionEntry> entry) {
    // A nullopt entry is stored, but updateContent then returns at once and the previous display
    // stays.
    entry_ = std::move(entry);
    updateContent();
}

void HistoryCardView::setCardSelected(bool selected) {
    selected_ = selected;
    updateSelectionAppearance();
}

void HistoryCardView::setCardHue(double hue) {
    cardHue_ = hue;
    update();
    updateSelectionAppearance();
}

void HistoryCardView::setFolderBadge(std::optional<kit::FolderBadge> badge) {
    folderBadge_ = std::move(badge);
    updateIndicators();
}

void HistoryCardView::setTrashState(std::optional<TrashState> state) {
    trashState_ = state;
    updateTrashAppearance();
}

void HistoryCardView::setPinned(bool pinned) {
    // Returns early when nothing changed; the pin stays hidden while the card is in the trash.
    if (pinned_ == pinned) return;
    pinned_ = pinned;
    pinIcon_->setVisible(pinned_ && !trashState_);
}

void HistoryCardView::setRetrying(bool retrying) {
    if (retrying_ == retrying) return;
    retrying_ = retrying;
    updateLoadingOverlay();
}

void HistoryCardView::setRestyling(bool restyling) {
    if (restyling_ == restyling) return;
    restyling_ = restyling;
    restyleButton_->setFill(restyling_ ? VLColor::cardControlActive() : VLColor::cardControl());
    // Enabled only when re-styling is allowed and no re-style is running.
    restyleButton_->setEnabled(canRestyle && !restyling_);
    applyRestyleTooltip();
    updateLoadingOverlay();
}

// Copies both the callback and the entry before the call, so the host may replace callbacks or
// delete the card from inside without breaking the call that is running.
void HistoryCardView::raise(const std::function<void(const kit::TranscriptionEntry&)>& callback) {
    if (!entry_ || !callback) return;
    const auto run = callback;
    const kit::TranscriptionEntry entry = *entry_;
    run(entry);
}

// ---------------------------------------------------------------- refresh

void HistoryCardView::updateContent() {
    if (!entry_) return;
    // 1. The player closes; playback stops when it was this card's. The recording's length
    // comes from its header, so the strip and the audio toggle tell it before the first play.
    playerExpanded_ = false;
    // Duration is 0 without a URL or when the file's header cannot be read.
    audioDuration_ = audioURL ? platform::audio::audioFileDuration(*audioURL).value_or(0) : 0;
    playerStrip_->reseed(entry_->id);
    applyPlayerState(false);
    playerStrip_->setPlaying(false);
    playerStrip_->setProgress(0, 0, audioDuration_);
    // This card held the open player, so the shared player is stopped and the slot cleared without
    // comparing URLs.
    if (expandedCard() == this) {
        expandedCard() = nullptr;
        audioPlayer().stop();
    }
    // 2. The formatted variant, scrolled to the top.
    showingOriginal_ = false;
    // A new entry always opens at the top of its text.
    textScrollView_->verticalScrollBar()->setValue(0);
    // 3. Time.
    timeLabel_->setText(QString::fromStdString(timeFormatter_.string(entry_->timestamp, now())));
    // 4. Chips and text.
    updateIndicators();
    updateTextDisplay();
    // 5. Footer geometry.
    footerGap_ = audioURL ? 5 : 7;
    audioToggleButton_->setVisible(audioURL.has_value());
    // 6. Variant chip.
    if (entry_->rawText) {
        // showingOriginal_ was just reset, so the chip always starts out showing the styled
        // variant.
        variantChip_->configure(showingOriginal_);
        variantChip_->show();
    } else {
        variantChip_->hide();
    }
    // 7. Re-style.
    applyRestyleTooltip();
    restyleButton_->setAccessibleName(Lq("history.action.restyle.a11y", {activeStyleName}));
    restyleButton_->setEnabled(canRestyle && !restyling_);
    // Dimmed to 40% opacity when re-styling is unavailable, in addition to being disabled.
    restyleButton_->setAlpha(canRestyle ? 1.0 : 0.4);
    // 8. Re-transcribe.
    retranscribeButton_->setAccessibleName(Lq("history.action.retranscribe.a11y", {currentEngineName}));
    retranscribeButton_->tooltipTitle = Lq("history.action.retranscribe.tip.title");
    retranscribeButton_->tooltipDetail = Lq("history.action.retranscribe.tip.detail", {currentEngineName});
    retranscribeButton_->tooltipEdge = VLTooltipEdge::above;
    // 9. Trash.
    updateTrashAppearance();
    // The border of a failed rewrite belongs to the entry.
    updateSelectionAppearance();
}

void HistoryCardView::applyRestyleTooltip() {
    // While a re-style runs, the tooltip names the running job and has no detail line.
    if (restyling_) {
        restyleButton_->tooltipTitle = Lq("history.restyling");
        restyleButton_->tooltipDetail.clear();
    } else {
        restyleButton_->tooltipTitle = Lq("history.action.restyle.tip.title");
        restyleButton_->tooltipDetail = Lq("history.action.restyle.tip.detail", {activeStyleName, activeModelName});
    }
    restyleButton_->tooltipEdge = VLTooltipEdge::above;
}

// ---------------------------------------------------------------- text

std::optional<kit::HistoryCardText> HistoryCardView::textPresentation() const {
    if (!entry_) return std::nullopt;
    // choose() picks one of the original, fallback, diff or styled kinds from the entry, the
    // host-set originalText and the current toggle.
    return kit::HistoryCardText::choose(*entry_, originalText, showingOriginal_);
}

void HistoryCardView::updateTextDisplay() {
    const auto presentation = textPresentation();
    // Without an entry there is nothing to show, and the label and count keep their old content.
    if (!presentation) return;
    const QFont base = VLFont::system(14);
    CardTextLabel* label = textLabel();
    using Kind = kit::HistoryCardText::Kind;
    switch (presentation->kind) {
        case Kind::original: {
            const QColor secondary = VLColor::textSecondary().resolve(this);
            // The original view takes the secondary text colour as its main colour and passes the
            // meta colour as the second colour for the word comparison.
            label->setStyledText(WordDiff::attributedOriginal(presentation->original, presentation->styled, base,
                                                              secondary, VLColor::cardMetaText().resolve(this)),
                                 secondary);
            break;
        }
        case Kind::fallback:
            // Fallback text is drawn plain in the orange that marks a failed rewrite.
            label->setPlainText(QString::fromStdString(presentation->styled), systemOrange().resolve(this));
            break;
        case Kind::diff: {
            const QColor primary = VLColor::textPrimary().resolve(this);
            label->setStyledText(WordDiff::attributedString(presentation->original, presentation->styled, base, primary),
                                 primary);
            break;
        }
        case Kind::styled:
            label->setPlainText(QString::fromStdString(presentation->styled), VLColor::textPrimary().resolve(this));
            break;
    }
    // Counts the text actually shown, so the count changes when the variant toggles.
    const auto count = kit::HistoryCardText::characterCount(presentation->shownText());
    countLabel_->setText(Lq("history.symbols", {std::to_string(count)}));
    layoutCard();
}

bool HistoryCardView::toggleVariant(bool showOriginal) {
    // Returns false and changes nothing without an entry or raw text, so the caller can tell
    // whether the toggle took effect.
    if (!entry_ || !entry_->rawText) return false;
    showingOriginal_ = showOriginal;
    updateTextDisplay();
    variantChip_->configure(showingOriginal_);
    layoutCard();
    return true;
}

// ---------------------------------------------------------------- indicators

void HistoryCardView::updateIndicators() {
    if (entry_) {
        // The applied layout is reset so that layoutIndicators rebuilds the chips even if the new
        // fit equals the last one.
        resolvedIndicators_ = kit::HistoryCardIndicator::resolve(*entry_, folderBadge_);
        appliedLayout_.reset();
        layoutCard();
        return;
    }
    // Without an entry every chip is detached and deleted later: setParent(nullptr) takes it out
    // of the stack at once, and deleteLater defers the deletion to the event loop.
    for (auto* chip : indicatorButtons_) {
        chip->hide();
        chip->setParent(nullptr);
        chip->deleteLater();
    }
    indicatorButtons_.clear();
    appliedLayout_.reset();
}

void HistoryCardView::layoutIndicators() {
    // The room runs from the time label's left edge to the trailing inset. A card too narrow for
    // any room keeps its old chips.
    const double available = width() - kit::MetaRowLayout::trailingInset - timeLabel_->x();
    if (available <= 0) return;
    const double timeWidth = std::ceil(timeLabel_->sizeHint().width());
    const auto layout = kit::MetaRowLayout::fit(resolvedIndicators_, available, timeWidth);
    // An unchanged fit keeps the existing chips, so chips are rebuilt only when the fit changes;
    // indicatorBuildCount_ counts the rebuilds.
    if (appliedLayout_ && *appliedLayout_ == layout) return;
    appliedLayout_ = layout;
    for (auto* chip : indicatorButtons_) {
        chip->hide();
        chip->setParent(nullptr);
        chip->deleteLater();
    }
    indicatorButtons_.clear();
    ++indicatorBuildCount_;
    QPointer<HistoryCardView> self(this);
    for (const auto& indicator : layout.visible) {
        auto* chip = new HistoryIndicatorButton(indicatorStack_);
        chip->configure(indicator, layout.folderCollapsed);
        if (indicator.kind == kit::HistoryCardIndicator::Kind::folder) {
            chip->onClick = [self] {
                // Reads the folder ID from the current entry when clicked, not from the entry at
                // build time, and does nothing if there is no folder or no callback.
                if (!self || !self->entry_ || !self->entry_->folderID || !self->onOpenFolder) return;
                auto run = self->onOpenFolder;
                const std::string folderID = *self->entry_->folderID;
                run(folderID);
            };
        } else if (indicator.kind == kit::HistoryCardIndicator::Kind::aiFailed) {
            chip->onClick = [self] {
                // The failed-rewrite chip does the same as the re-style button.
                if (self) self->raise(self->onRetryFormatting);
            };
        }
        chip->show();
        indicatorButtons_.push_back(chip);
    }
}

std::vector<std::string> HistoryCardView::debugVisibleIndicatorKinds() const {
    std::vector<std::string> out;
    if (!appliedLayout_) return out;
    for (const auto& i : appliedLayout_->visible) out.push_back(i.debugDescription());
    return out;
}

// ---------------------------------------------------------------- layout

void HistoryCardView::resizeEvent(QResizeEvent*) { layoutCard(); }

void HistoryCardView::layoutCard() {
    const int W = width(), H = height();
    const bool inTrash = trashState_.has_value();

    // Meta row.
    const QSize timeSize = timeLabel_->sizeHint();
    // In the trash the time label moves right past the 22-point restore button and a 6-point gap:
    // 14 + 22 + 6 = 42.
    const int timeX = inTrash ? 14 + 22 + 6 : 14;
    timeLabel_->setGeometry(timeX, 12, timeSize.width(), timeSize.height());
    const int timeCentreY = 12 + timeSize.height() / 2;
    // The 22-point restore button is centred on the time label's middle line.
    restoreButton_->setGeometry(14, timeCentreY - 11, 22, 22);
    pinIcon_->setGeometry(8, 6, 11, 11);

    layoutIndicators();
    const int chipCount = static_cast<int>(indicatorButtons_.size());
    int stackWidth = 0;
    for (auto* chip : indicatorButtons_) stackWidth += chip->isCollapsedFolder() ? 8 : HistoryIndicatorButton::size;
    // Each chip takes size points, a collapsed folder takes 8, with 4 points between chips; the
    // stack is right-aligned 14 points from the edge.
    stackWidth += chipCount > 1 ? 4 * (chipCount - 1) : 0;
    indicatorStack_->setGeometry(W - 14 - stackWidth, timeCentreY - HistoryIndicatorButton::size / 2, stackWidth,
                                 HistoryIndicatorButton::size);
    int x = 0;
    for (auto* chip : indicatorButtons_) {
        const int w = chip->isCollapsedFolder() ? 8 : HistoryIndicatorButton::size;
        // A collapsed folder chip takes 8 points of the row; its 19-point plate stays centred.
        chip->move(x + (w - HistoryIndicatorButton::size) / 2, 0);
        x += w + 4;
    }

    // Trash status line and footer.
    const QSize statusSize = trashStatusLabel_->sizeHint();
    // The status line is capped at the card width less 12 on each side, centred, and sits 6 points
    // above the bottom.
    const int statusWidth = std::min(statusSize.width(), W - 24);
    const int statusY = H - 6 - statusSize.height();
    trashStatusLabel_->setGeometry((W - statusWidth) / 2, statusY, statusWidth, statusSize.height());
    // The footer sits 4 points above the status line in the trash, otherwise 12 points above the
    // bottom edge.
    const int footerBottom = inTrash ? statusY - 4 : H - 12;
    footerRow_->setGeometry(14, footerBottom - 24, W - 28, 24);
    layoutFooter();

    // Player strip above the footer, the text above the strip.
    const int stripHeight = static_cast<int>(std::round(playerHeight_));
    // The strip height follows playerHeight_, which animates between 0 and playerOpenHeight; at 0
    // the strip is an empty band just above the footer.
    playerStrip_->setGeometry(14, footerRow_->y() - 6 - stripHeight, W - 28, stripHeight);
    // The text starts 7 points above the time label's bottom and ends 11 points below the strip's
    // top, so it overlaps both; the fade mask and setCoveredTop account for the overlapped parts.
    const int textTop = timeLabel_->geometry().bottom() + 1 - 7;
    const int textBottom = playerStrip_->y() + 11;
    textScrollView_->setGeometry(14, textTop, W - 28, std::max(0, textBottom - textTop));
    // No frame and no scroll bars: the viewport is the whole area (its own resize may still
    // be pending while the card is hidden).
    textContainer_->fitToWidth(textScrollView_->width());
    textScrollView_->updateFadeMask(fadeHeight);
    // The covered band runs from textTop to the lower of the time label's and the indicator
    // stack's bottoms.
    const int metaBottom = std::max(timeLabel_->geometry().bottom(), indicatorStack_->geometry().bottom()) + 1;
    textScrollView_->setCoveredTop(metaBottom - textTop);

    // Overlay.
    loadingOverlay_->setGeometry(0, 0, W, H);
    // The 28-point spinner is centred 10 points above the card's middle, and its caption sits 8
    // points below it.
    cometSpinner_->setGeometry(W / 2 - 14, H / 2 - 10 - 14, 28, 28);
    const QSize captionSize = overlayLabel_->sizeHint();
    overlayLabel_->setGeometry((W - captionSize.width()) / 2, cometSpinner_->geometry().bottom() + 1 + 8,
                               captionSize.width(), captionSize.height());

    // Stacking order: the meta row widgets sit above the overlapping text area, and the overlay
    // sits above everything.
    timeLabel_->raise();
    indicatorStack_->raise();
    pinIcon_->raise();
    restoreButton_->raise();
    loadingOverlay_->raise();
}

void HistoryCardView::layoutFooter() {
    const int fw = footerRow_->width();
    const int gap = static_cast<int>(footerGap_);
    const bool hasAudio = audioURL.has_value();
    audioToggleButton_->setGeometry(0, 0, 24, 24);
    const QSize chipSize = variantChip_->sizeHint();
    // The variant chip follows the audio toggle when there is audio, otherwise it starts one gap
    // from the left.
    const int chipX = hasAudio ? 24 + gap : gap;
    variantChip_->setGeometry(chipX, (24 - chipSize.height()) / 2, chipSize.width(), chipSize.height());
    restyleButton_->setGeometry(fw - 24, 0, 24, 24);
    // Re-transcribe sits one gap to the left of re-style, which is at the right end.
    retranscribeButton_->setGeometry(restyleButton_->x() - gap - 24, 0, 24, 24);
    int countRight = fw - gap;
    // The count ends one gap before the leftmost visible button on the right: re-transcribe with
    // audio, re-style without, or the row's end in the trash.
    if (countEndsAtRetranscribe_)
        countRight = retranscribeButton_->x() - gap;
    else if (countEndsAtRestyle_)
        countRight = restyleButton_->x() - gap;
    const QSize countSize = countLabel_->sizeHint();
    countLabel_->setGeometry(countRight - countSize.width(), (24 - countSize.height()) / 2, countSize.width(),
                             countSize.height());
}

// ---------------------------------------------------------------- appearance

void HistoryCardView::updateSelectionAppearance() {
    // Priority: selection first, then a failed rewrite, then the hairline.
    if (selected_) {
        borderColor_ = cardAccent();
        borderWidth_ = 2;
    } else if (entry_ && entry_->formattingFailed.value_or(false)) {
        borderColor_ = cardFailBorder();
        borderWidth_ = 2;
    } else {
        borderColor_ = cardHairline();
        borderWidth_ = 1;
    }
    update();
    // Deselecting closes an open player, and closing it stops its playback.
    if (!selected_ && playerExpanded_) togglePlayer();
}

void HistoryCardView::updateTrashAppearance() {
    const bool inTrash = trashState_.has_value();
    const bool hasAudio = audioURL.has_value();
    restoreButton_->setVisible(inTrash);
    trashStatusLabel_->setVisible(inTrash);
    pinIcon_->setVisible(!inTrash && pinned_);
    // Re-transcribe needs a recording and is hidden in the trash.
    retranscribeButton_->setVisible(!inTrash && hasAudio);
    restyleButton_->setVisible(!inTrash);
    countEndsAtRetranscribe_ = !inTrash && hasAudio;
    countEndsAtRestyle_ = !inTrash && !hasAudio;
    if (inTrash) trashStatusLabel_->setText(trashStatusText());
    layoutCard();
}

QString HistoryCardView::trashStatusText() const {
    if (!trashState_) return {};
    // Uses now(), so a host-set clock gives a fixed text.
    const std::string deletedAgo = timeFormatter_.string(trashState_->deletedAt, now());
    std::string out = formatText(L("history.trash.card.deletedAgo"), {deletedAgo});
    // The days-left part is added only when a retention period is set, joined by a middle dot.
    if (trashState_->trashRetentionDays) {
        const auto left = kit::TrashStatus::daysLeft(*trashState_->trashRetentionDays, trashState_->deletedAt, now());
        out += " \u00b7 " + formatText(L("history.trash.card.daysLeft"), {std::to_string(left)});
    }
    return QString::fromStdString(out);
}

void HistoryCardView::updateLoadingOverlay() {
    const bool active = retrying_ || restyling_;
    // Re-transcribing wins the caption when both jobs run.
    if (active) overlayLabel_->setText(Lq(retrying_ ? "history.retranscribing" : "history.restyling"));
    // The spinner is started or stopped only when the overlay changes state, so repeated calls do
    // not restart it.
    if (active && loadingOverlay_->isHidden()) {
        loadingOverlay_->show();
        cometSpinner_->start();
    } else if (!active && !loadingOverlay_->isHidden()) {
        loadingOverlay_->hide();
        cometSpinner_->stop();
    }
    layoutCard();
}

void HistoryCardView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Repaints because the card resolves its colours at paint time.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
}

void HistoryCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath surface;
    surface.addRoundedRect(QRectF(rect()), 18, 18);
    // No behind-window blur on X11: the opaque card surface stands in for it.
    p.fillPath(surface, VLColor::cardSurface().resolve(this));
    // The border is stroked inside the bounds: a width of 2 gives an inset of 1 and a radius of
    // 17.
    const double inset = borderWidth_ / 2;
    QPainterPath border;
    border.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 18 - inset, 18 - inset);
    p.strokePath(border, QPen(borderColor_, borderWidth_));
}

// ---------------------------------------------------------------- menu and copy

std::unique_ptr<QMenu> HistoryCardView::makeMenu() {
    if (!entry_) return nullptr;
    auto menu = std::make_unique<QMenu>();
    QPointer<HistoryCardView> self(this);
    // Each action runs only while the card exists; connecting with the menu as context ties the
    // connection to the menu's lifetime.
    auto add = [&](const char* key, std::function<void()> action) {
        QAction* item = menu->addAction(PlainText::menuTitle(Lq(key)));
        QObject::connect(item, &QAction::triggered, menu.get(), [self, action] {
            if (self) action();
        });
    };
    // The normal menu copies, pastes, pins and deletes; the trash menu restores, copies and
    // deletes forever.
    if (!trashState_) {
        add("history.copy", [this] { copyText(); });
        add("history.paste", [this] { raise(onPaste); });
        menu->addSeparator();
        add(entry_->isPinned ? "history.unpin" : "history.pin", [this] { raise(onTogglePin); });
        menu->addSeparator();
        add("history.delete", [this] { raise(onDelete); });
    } else {
        add("history.trash.card.restore", [this] { raise(onRestore); });
        add("history.copy", [this] { copyText(); });
        menu->addSeparator();
        add("history.trash.card.deleteForever", [this] { raise(onDelete); });
    }
    return menu;
}

void HistoryCardView::contextMenuEvent(QContextMenuEvent* event) {
    auto menu = makeMenu();
    if (!menu) return;
    QMenu* popup = menu.release();
    // The menu deletes itself on close, so an action that deletes the card leaves no menu owned by
    // the card.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->popup(event->globalPos());
}

void HistoryCardView::copyText() {
    const auto presentation = textPresentation();
    // Copies the text as currently shown, or an empty string without an entry.
    const QString shown = presentation ? QString::fromStdString(presentation->shownText()) : QString();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(shown);
}

// ---------------------------------------------------------------- player

void HistoryCardView::togglePlayerFromKeyboard() {
    // Without a recording the keyboard shortcut does nothing, matching the hidden audio toggle.
    if (!audioURL) return;
    togglePlayer();
}

void HistoryCardView::togglePlayer() {
    const bool wasOpen = playerExpanded_;
    playerExpanded_ = !playerExpanded_;
    if (wasOpen) {
        if (expandedCard() == this) expandedCard() = nullptr;
    } else {
        // Only one player is open at a time: another card's open player is closed first, which
        // stops its playback.
        if (HistoryCardView* other = expandedCard(); other && other != this && other->playerExpanded_)
            other->togglePlayer();
        expandedCard() = this;
    }
    // Animated unless the system asks for reduced motion.
    applyPlayerState(!MotionPreference::reduceMotion());
    if (!playerExpanded_) {
        // Closing stops the shared player whatever file it plays, and resets the strip to Play at
        // position 0.
        audioPlayer().stop();
        playerStrip_->setPlaying(false);
        playerStrip_->setProgress(0, 0, audioDuration_);
    }
}

void HistoryCardView::applyPlayerState(bool animated) {
    const bool open = playerExpanded_;
    audioToggleButton_->setFill(open ? VLColor::accentSoft() : VLColor::cardControl());
    audioToggleButton_->setTint(open ? VLColor::onAccent() : VLColor::accentSoft());
    audioToggleButton_->setProperty("expanded", open);
    const QString duration = QString::fromStdString(kit::playbackTimeText(audioDuration_));
    if (open) {
        audioToggleButton_->setAccessibleName(Lq("history.player.hide"));
        audioToggleButton_->tooltipTitle = Lq("history.player.hide");
        audioToggleButton_->tooltipDetail.clear();
    } else {
        audioToggleButton_->setAccessibleName(Lq("history.player.show", {duration.toStdString()}));
        audioToggleButton_->tooltipTitle = Lq("history.player.show.tip.title");
        audioToggleButton_->tooltipDetail = Lq("history.player.show.tip.detail", {duration.toStdString()});
    }
    audioToggleButton_->tooltipEdge = VLTooltipEdge::above;

    const double targetHeight = open ? playerOpenHeight : 0;
    const double targetReveal = open ? 1 : 0;
    // The path without animation jumps to the final height and reveal and cancels both running
    // animations.
    if (!animated) {
        playerStrip_->setVisible(open);
        animations_.remove("playerHeight");
        playerHeight_ = targetHeight;
        if (revealAnimator_) revealAnimator_->cancel();
        revealAnimator_.reset();
        currentReveal_ = targetReveal;
        playerStrip_->setReveal(targetReveal);
        layoutCard();
        return;
    }
    if (open) playerStrip_->show();
    QPointer<HistoryCardView> self(this);
    auto* animation = new QVariantAnimation();
    // Opening takes 200 ms and closing 160 ms, starting from the current height, so an interrupted
    // animation continues from where it was.
    animation->setDuration(open ? 200 : 160);
    animation->setEasingCurve(TimingCurve::bezier(0.32, 0.72, 0, 1));
    animation->setStartValue(playerHeight_);
    animation->setEndValue(targetHeight);
    QObject::connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        playerHeight_ = v.toDouble();
        layoutCard();
    });
    // On finish the height snaps to the exact target. The strip is hidden only if the player is
    // still closed, since it may have been reopened during the closing animation.
    QObject::connect(animation, &QVariantAnimation::finished, this, [self, open] {
        if (!self) return;
        self->playerHeight_ = open ? playerOpenHeight : 0;
        self->layoutCard();
        if (!open && !self->playerExpanded_) self->playerStrip_->hide();
    });
    // Kept under the "playerHeight" key so the path without animation can remove it.
    animations_.start("playerHeight", animation);
    // The reveal runs alongside the height animation: 0.18 s to open and 0.08 s to close, starting
    // from the current reveal.
    startReveal(targetReveal, open ? 0.18 : 0.08);
}

void HistoryCardView::startReveal(double target, double durationSeconds) {
    if (revealAnimator_) revealAnimator_->cancel();
    revealFrom_ = currentReveal_;
    revealTarget_ = target;
    revealDuration_ = durationSeconds;
    revealStart_ = revealClock ? revealClock()
                               : std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
    // Chained 16 ms single-shot timers, about 60 ticks a second; each tick schedules the next
    // until the target is reached.
    revealAnimator_ = KitTimers::current().singleShot(std::chrono::milliseconds(16), this, [this] { revealTick(); });
}

void HistoryCardView::revealTick() {
    const std::int64_t nowMs = revealClock ? revealClock()
                                           : std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now().time_since_epoch())
                                                 .count();
    const double elapsed = static_cast<double>(nowMs - revealStart_) / 1000.0;
    // Example: from 0 to 1 over 0.18 s, 90 ms elapsed gives t = 0.5 and a reveal of 0.5; a zero
    // duration jumps straight to the target.
    const double t = revealDuration_ > 0 ? std::min(elapsed / revealDuration_, 1.0) : 1.0;
    currentReveal_ = revealFrom_ + (revealTarget_ - revealFrom_) * t;
    playerStrip_->setReveal(currentReveal_);
    if (t >= 1) {
        revealAnimator_.reset();
        return;
    }
    revealAnimator_ = KitTimers::current().singleShot(std::chrono::milliseconds(16), this, [this] { revealTick(); });
}

void HistoryCardView::playPause() {
    if (!audioURL) return;
    AudioPlayerService& player = audioPlayer();
    // Pauses only when this card's file is the one playing; otherwise this card takes over the
    // shared player and starts its file.
    if (player.isPlaying() && player.currentURL() == audioURL) {
        player.pause();
        playerStrip_->setPlaying(false);
        return;
    }
    QPointer<HistoryCardView> self(this);
    // Replaces the shared player's callbacks with this card's; the QPointer turns them into no-ops
    // once the card is gone.
    player.onProgress = [self](double fraction, double elapsed, double total) {
        if (!self) return;
        // The player's total replaces the length read from the header.
        self->audioDuration_ = total;
        self->playerStrip_->setProgress(fraction, elapsed, total);
    };
    player.onFinished = [self] {
        if (!self) return;
        audioPlayer().stop();
        self->playerStrip_->setPlaying(false);
        self->playerStrip_->setProgress(0, 0, self->audioDuration_);
    };
    player.play(*audioURL);
    // A file that cannot be opened plays nothing: the strip shows Play again.
    playerStrip_->setPlaying(player.isPlaying());
}

void HistoryCardView::seek(double fraction) {
    // Non-finite fractions are ignored.
    if (!std::isfinite(fraction)) return;
    AudioPlayerService& service = audioPlayer();
    auto* loaded = service.player();
    if (!loaded) return;
    const double duration = loaded->duration();
    // Written as !(duration > 0) so that a NaN duration is rejected as well as zero.
    if (!(duration > 0)) return;
    // Clamped, so a fraction of 1.4 seeks to the end and -0.2 seeks to the start.
    loaded->setCurrentTime(std::clamp(fraction, 0.0, 1.0) * duration);
    service.reportProgress();
}

}  // namespace zeduv
