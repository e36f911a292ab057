/*
 * Builds the Transcription pane: an optional AI-style card held in an empty host, then a card of
 * manual formatting rows whose two toggles and three-segment control write straight to the
 * standard defaults, then a hint. refreshStyleRow is the hub. It creates the card lazily once the
 * view, the style service and the maker exist, renders the card's state, and then recomputes the
 * manual rows' dimming. It is reached from buildContent, viewWillAppear, the cloud availability
 * observer, the styles change notice and a style picked on the card. Every callback captures a
 * weak pointer to self_, whose pointee the destructor nulls, so a notice arriving after
 * destruction does nothing.
 */
#include "Zeduv/Settings/TranscriptionSettingsViewController.h"

#include "Zeduv/Contracts/WindowRequests.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/ChromaCardView.h"
#include "Zeduv/Interface/ChromaSeparator.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLSegmented.h"
#include "Zeduv/Interface/VLToggle.h"
#include "Zeduv/Rewriting/AIStylesBuiltIn.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "kit/CaretFormatting.h"
#include "platform/core/Defaults.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zeduv {

using platform::core::Defaults;
using platform::core::NotificationCenter;

namespace {

// The opacity of the manual rows while a style is in charge; it is also kept in rowsOpacity_ for
// basicFormattingOpacity.
constexpr double dimmedOpacity = 0.45;

}  // namespace

// The function-local static makes one maker per process, empty until assigned; while it is empty,
// buildContent adds no style group.
TranscriptionSettingsViewController::StyleCardMaker& TranscriptionSettingsViewController::styleCardMaker() {
    static StyleCardMaker maker;
    return maker;
}

TranscriptionSettingsViewController::TranscriptionSettingsViewController()
    : self_(std::make_shared<TranscriptionSettingsViewController*>(this)) {}

// Nulls the shared pointee first, so every callback still holding a copy of self_ finds null and
// returns, then drops the styles observer.
TranscriptionSettingsViewController::~TranscriptionSettingsViewController() {
    *self_ = nullptr;
    stylesObserver_.reset();
}

QString TranscriptionSettingsViewController::paneTitle() const { return Lq("settings.transcription"); }
QString TranscriptionSettingsViewController::paneSubtitle() const { return Lq("transcription.subtitle"); }

// Reads through FormattingSettings::current() on each call rather than caching the value.
bool TranscriptionSettingsViewController::autoPunctuation() { return kit::FormattingSettings::current().autoPunctuation; }
bool TranscriptionSettingsViewController::capitalizeFirstLetter() {
    return kit::FormattingSettings::current().capitalizeFirstLetter;
}

// Passing the same pointer again returns early, so no second observer is added. A null pointer
// clears the reference without subscribing.
void TranscriptionSettingsViewController::setCloudAvailability(std::shared_ptr<CloudAvailability> availability) {
    if (availability == cloudAvailability_) return;
    cloudAvailability_ = std::move(availability);
    if (!cloudAvailability_) return;
    cloudAvailability_->addObserver([weak = std::weak_ptr<TranscriptionSettingsViewController*>(self_)] {
        if (auto self = weak.lock(); self && *self) (*self)->refreshStyleRow(true);
    });
}

void TranscriptionSettingsViewController::buildContent() {
    // Adds a view as a row and lets the window set its width; used for the style host, the
    // formatting card and the hint.
    const auto fullWidth = [this](QWidget* view) {
        addRow(view);
        letTheWindowDecideTheWidth(view);
    };
    // The group and its empty host exist only when a maker is set. The card itself is placed later
    // by refreshStyleRow, which also needs the service.
    if (styleCardMaker()) {
        addGroup(Lq("transcription.section.aiStyle"));
        auto* host = new QWidget();
        auto* hostLayout = new QVBoxLayout(host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        styleRowHost_ = host;
        fullWidth(host);
    }

    addGroup(Lq("transcription.section.manualFormatting"));
    auto* card = new ChromaCardView();
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Cleared before any row is made, because makeToggleRow and makeTrailingFormatRow append to
    // these lists; a rebuild would otherwise keep pointers to the old rows.
    basicFormattingViews_.clear();
    handoverLabels_.clear();
    formattingControls_.clear();

    // Separators go only between rows, so three rows get two.
    const auto addSeparator = [stack] { stack->addWidget(new ChromaSeparator(14)); };
    // The initial state is read once here; after that, the toggle writes its defaults key on each
    // change.
    const ToggleRow punctuation = makeToggleRow(Lq("transcription.autoPunctuation"), autoPunctuation(), [](bool on) {
        Defaults::standard().setBool(kit::FormattingSettings::autoPunctuationKey, on);
    });
    autoPunctuationSwitch_ = punctuation.toggle;
    stack->addWidget(punctuation.row);
    basicFormattingViews_.push_back(punctuation.row);
    addSeparator();
    const ToggleRow capitalize = makeToggleRow(Lq("transcription.capitalizeFirst"), capitalizeFirstLetter(), [](bool on) {
        Defaults::standard().setBool(kit::FormattingSettings::capitalizeFirstLetterKey, on);
    });
    capitalizeSwitch_ = capitalize.toggle;
    stack->addWidget(capitalize.row);
    basicFormattingViews_.push_back(capitalize.row);
    addSeparator();
    // basicFormattingViews_ ends up holding the three rows in order: punctuation, capitalisation,
    // trailing format.
    QWidget* trailing = makeTrailingFormatRow();
    stack->addWidget(trailing);
    basicFormattingViews_.push_back(trailing);
    fullWidth(card);

    auto* hint = new KitLabel(Lq("transcription.styleHint"));
    hint->setFont(VLFont::system(10.5));
    hint->setColor(VLColor::textTertiary());
    hint->setWordWrap(true);
    styleHintView_ = hint;
    fullWidth(hint);
    addBottomSpacer(16);
    // Runs after every view exists, so the first dimming state, and the card if possible, are set
    // without animation.
    refreshStyleRow(false);
}

// Returns a 44-high row with a stretching bold label. Callers append their control and handover
// label to it, relying on its layout being a QHBoxLayout.
QWidget* TranscriptionSettingsViewController::rowWithLabel(const QString& text) {
    auto* row = new QWidget();
    row->setFixedHeight(44);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(8);
    auto* label = new KitLabel(text);
    label->setFont(VLFont::system(13, QFont::DemiBold));
    label->setColor(VLColor::textPrimary());
    layout->addWidget(label, 1, Qt::AlignVCenter);
    return row;
}

// Starts hidden; updateBasicFormattingState shows it, and hides the control beside it, while a
// style is in charge.
KitLabel* TranscriptionSettingsViewController::addHandoverLabel(QWidget* row) {
    auto* label = new KitLabel(Lq("transcription.handledByStyle"));
    label->setFont(VLFont::system(10.5));
    label->setColor(VLColor::textTertiary());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->hide();
    static_cast<QHBoxLayout*>(row->layout())->addWidget(label, 0, Qt::AlignVCenter);
    handoverLabels_.push_back(label);
    return label;
}

// Records the toggle in formattingControls_ and gives the row a handover label, so each manual row
// has one control and one label.
TranscriptionSettingsViewController::ToggleRow TranscriptionSettingsViewController::makeToggleRow(const QString& text, bool on,
                                                                                                  std::function<void(bool)> onChange) {
    QWidget* row = rowWithLabel(text);
    auto* toggle = new VLToggle(on);
    toggle->onChange = std::move(onChange);
    static_cast<QHBoxLayout*>(row->layout())->addWidget(toggle, 0, Qt::AlignVCenter);
    formattingControls_.push_back(toggle);
    addHandoverLabel(row);
    return {row, toggle};
}

QWidget* TranscriptionSettingsViewController::makeTrailingFormatRow() {
    QWidget* row = rowWithLabel(Lq("transcription.trailingFormat"));
    const QStringList segments = {Lq("transcription.trailing.periodSpace"), Lq("transcription.trailing.space"),
                                  Lq("transcription.trailing.nothing")};
    const auto stored = kit::FormattingSettings::current().trailingFormat;
    // A stored value outside 0 to 2 selects the first segment; for example, 3 gives index 0. The
    // chosen index is written back as the integer value.
    auto* control = new VLSegmented(segments, stored >= 0 && stored <= 2 ? static_cast<int>(stored) : 0);
    control->onChange = [](int index) { Defaults::standard().setInteger(kit::FormattingSettings::trailingFormatKey, index); };
    trailingFormatControl_ = control;
    static_cast<QHBoxLayout*>(row->layout())->addWidget(control, 0, Qt::AlignVCenter);
    formattingControls_.push_back(control);
    addHandoverLabel(row);
    return row;
}

// Without a cloud availability, the card shows noKey.
kit::StyleRowState TranscriptionSettingsViewController::styleRowState() const {
    return cloudAvailability_ ? cloudAvailability_->styleRowState() : kit::StyleRowState::noKey;
}

// All must hold: an availability, a stored key, a service, and an active style whose id is not the
// built-in none id.
bool TranscriptionSettingsViewController::styleInCharge() const {
    return cloudAvailability_ && cloudAvailability_->hasStoredKey() && aiStylesService &&
           aiStylesService->activeStyle().id != AIStylesBuiltIn::noneID;
}

void TranscriptionSettingsViewController::refreshStyleRow(bool animated) {
    // Before the view is loaded there is neither a host nor any rows, so calls from observers at
    // that time do nothing.
    if (!isViewLoaded()) return;
    // The card is made at most once, and only when the host exists, no card view is held yet, and
    // both the service and the maker are set. If the maker returns no view, the next refresh tries
    // again.
    if (aiStylesService && styleRowHost_ && !styleRowView_ && styleCardMaker()) {
        std::weak_ptr<TranscriptionSettingsViewController*> weak = self_;
        StyleCardCallbacks callbacks;
        callbacks.onGetKey = [weak] {
            if (auto self = weak.lock(); self && *self)
                if (auto getKey = (*self)->onGetKey) getKey();
        };
        // Managing styles is posted as a notice rather than called directly.
        callbacks.onManageStyles = [] { NotificationCenter::shared().post(openStylesWindowNotification); };
        // Returns quietly if the pane is gone or has no service; the picked id goes unchanged to
        // setActiveStyle.
        callbacks.onSelectStyle = [weak](const std::string& id) {
            auto self = weak.lock();
            if (!self || !*self || !(*self)->aiStylesService) return;
            (void)(*self)->aiStylesService->setActiveStyle(id);
            // The manual rules follow at once; the change notice refreshes the card again.
            (*self)->refreshStyleRow(true);
        };
        StyleCard card = styleCardMaker()(*aiStylesService, callbacks);
        if (card.view) {
            styleRowHost_->layout()->addWidget(card.view);
            styleRowView_ = card.view;
            renderStyleRow_ = std::move(card.render);
        }
    }
    // Rendering needs both the view and the render function; the dimming below is updated even
    // when no card exists.
    if (styleRowView_ && renderStyleRow_) renderStyleRow_(styleRowState(), animated);
    updateBasicFormattingState();
}

// Example: with a key stored and a style active, the rows drop to 0.45, the toggles and segmented
// control hide, and the handover labels show while the hint hides. Otherwise every row returns to
// 1.0 with no effect installed.
void TranscriptionSettingsViewController::updateBasicFormattingState() {
    const bool inCharge = styleInCharge();
    rowsOpacity_ = inCharge ? dimmedOpacity : 1.0;
    for (QWidget* row : basicFormattingViews_) {
        if (inCharge) {
            auto* effect = new QGraphicsOpacityEffect(row);
            effect->setOpacity(dimmedOpacity);
            row->setGraphicsEffect(effect);
        } else {
            row->setGraphicsEffect(nullptr);
        }
    }
    for (QWidget* control : formattingControls_) control->setVisible(!inCharge);
    for (KitLabel* label : handoverLabels_) label->setVisible(inCharge);
    if (styleHintView_) styleHintView_->setVisible(!inCharge);
}

// Each appearance refreshes without animation; the subscription is made at the first appearance
// and kept until destruction.
void TranscriptionSettingsViewController::viewWillAppear() {
    refreshStyleRow(false);
    subscribeToStylesIfNeeded();
}

void TranscriptionSettingsViewController::subscribeToStylesIfNeeded() {
    // One observer serves the pane's lifetime, so repeated appearances don't stack refreshes.
    if (stylesObserver_) return;
    stylesObserver_ = NotificationCenter::shared().addObserver(
        AIStylesService::didChangeNotification, [weak = std::weak_ptr<TranscriptionSettingsViewController*>(self_)](const auto&) {
            if (auto self = weak.lock(); self && *self) (*self)->refreshStyleRow(true);
        });
}

}  // namespace zeduv
