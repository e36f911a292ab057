/*
 * Drives the styles window's detail pane. It builds one view lazily, with widgets for emoji, name,
 * rewrite toggle, trailing select, prompt and footer, and show refills them for each selection.
 * show decides editability from the cloud state, and populate copies a style into the widgets with
 * isPopulating_ set, so their change signals don't count as edits. Edits to a custom style set
 * isDirty_ and the window-title suffix; save, cancel, delete and the discard answer in
 * canSwitchAway clear it. Callbacks capture a weak_ptr to self_, which the destructor resets
 * first.
 */
#include "Zeduv/Styles/StylesDetailViewController.h"
#include "Zeduv/Styles/GlowRoomSlot.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Engines/CloudAvailability.h"
#include "Zeduv/Interface/ChromaCardView.h"
#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/PlaceholderTextView.h"
#include "Zeduv/Interface/VLBadge.h"
#include "Zeduv/Interface/VLBanner.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Interface/VLSelect.h"
#include "Zeduv/Interface/VLToggle.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Styles/CloudInfoBannerView.h"
#include "Zeduv/Styles/EmojiTileButton.h"
#include "platform/core/Logging.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace zeduv {

namespace {

// The label has no parent; the layout that receives it makes it a child.
KitLabel* makeLabel(const QString& text, const QFont& font, const DynamicColor& color) {
    auto* l = new KitLabel(text);
    l->setFont(font);
    l->setColor(color);
    return l;
}

QFont promptFont() {
    // Uses the system's fixed-width font at 12 px for the prompt.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

// The font's line height taken up to the next whole pixel, times 0.65, rounded.
double promptLineSpacing(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double lineHeight = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    // For example, ascent 9.4 + descent 2.5 + leading 0 = 11.9, ceil 12, × 0.65 = 7.8, rounded to
    // 8.
    return std::round(lineHeight * 0.65);
}

const DynamicColor& promptInk(StyleEditorLook::PromptColor color) {
    switch (color) {
    case StyleEditorLook::PromptColor::textPrimary: return VLColor::textPrimary();
    case StyleEditorLook::PromptColor::textSecondary: return VLColor::textSecondary();
    case StyleEditorLook::PromptColor::textTertiary: return VLColor::textTertiary();
    }
    // Reached only for a value outside the enum's three cases.
    return VLColor::textSecondary();
}

}  // namespace

const std::vector<kit::AIStyleTrailing>& StylesDetailViewController::trailingOptions() {
    // Same order as the items of trailingSelect_, so a select index maps straight to a trailing
    // value.
    static const std::vector<kit::AIStyleTrailing> options = {kit::AIStyleTrailing::useGlobal, kit::AIStyleTrailing::period,
                                                              kit::AIStyleTrailing::space, kit::AIStyleTrailing::none};
    return options;
}

StylesDetailViewController::StylesDetailViewController(AIStylesService& stylesService,
                                                       CloudAvailability& cloudAvailability,
                                                       std::function<void()> onGetKey, std::function<void()> onDeleted,
                                                       AlertRunner runAlert)
    : stylesService_(stylesService), cloudAvailability_(cloudAvailability), onGetKey_(std::move(onGetKey)),
      onDeleted_(std::move(onDeleted)), runAlert_(std::move(runAlert)) {}

StylesDetailViewController::~StylesDetailViewController() {
    // Resetting self_ first makes every weak lock in pending callbacks fail from here on.
    self_.reset();
    unwireDirtyObservers();
    // A parentless view is deleted here; a parented one belongs to its parent.
    if (view_ && !view_->parent()) delete view_;
}

QWidget* StylesDetailViewController::view() {
    // The first call builds the layout; later calls return the same view.
    if (!view_) buildLayout();
    return view_;
}

kit::StyleRowState StylesDetailViewController::rowState() const { return cloudAvailability_.styleRowState(); }

// MARK: - Building

void StylesDetailViewController::buildLayout() {
    auto* root = new ChromaSurfaceView();
    view_ = root;
    auto* stack = new QVBoxLayout(root);
    stack->setContentsMargins(20, 22, 20, 20);
    stack->setSpacing(12);
    std::weak_ptr<StylesDetailViewController*> weak = self_;

    upgradeBanner_ = new VLBanner(VLBanner::Kind::premium, Lq("styles.noKey.banner"), Lq("styles.noKey.detail"),
                                  Lq("engine.key.get"));
    // Checks both that the controller still lives and that a get-key action was given.
    upgradeBanner_->onUpgrade = [weak] {
        auto self = weak.lock();
        if (self && (*self)->onGetKey_) (*self)->onGetKey_();
    };
    // Hidden until show decides whether the custom style lacks a key.
    upgradeBanner_->hide();
    stack->addWidget(upgradeBanner_);
    stack->addWidget(buildHeaderRow());
    stack->addWidget(buildOptionsRow());

    QFont sectionFont = VLFont::display(11, 700);
    stack->addWidget(makeLabel(Lq("styles.field.prompt"), sectionFont, VLColor::textSecondary()));
    // Negative spacing cancels part of the stack's 12 px gap: the gap from the section label to
    // the card nets 6 px, and the gap from the card to the counter nets 4 px.
    stack->addSpacing(6 - 12);
    // Stretch factor 1 gives the prompt card all spare height.
    stack->addWidget(buildPromptCard(), 1);
    stack->addSpacing(4 - 12);

    promptCounterLabel_ = makeLabel(QString(), VLFont::system(11, QFont::Normal), VLColor::textTertiary());
    promptCounterLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stack->addWidget(promptCounterLabel_);

    cloudInfoBanner_ = new CloudInfoBannerView(Lq("styles.window.cloudInfo"));
    cloudInfoBanner_->hide();
    stack->addWidget(cloudInfoBanner_);

    readOnlyHintLabel_ = makeLabel(Lq("styles.readonlyHint"), VLFont::system(11, QFont::Normal), VLColor::textTertiary());
    readOnlyHintLabel_->setWordWrap(true);
    readOnlyHintLabel_->hide();
    stack->addWidget(readOnlyHintLabel_);

    validationLabel_ = makeLabel(QString(), VLFont::system(11, QFont::Normal), VLColor::destructive());
    validationLabel_->setWordWrap(true);
    validationLabel_->hide();
    stack->addWidget(validationLabel_);

    actionRowView_ = new QWidget();
    actionRow_ = new QHBoxLayout(actionRowView_);
    // Leaves GlowRoomSlot::room inside the row on the right and at the bottom, before wrapping it
    // in the slot.
    actionRow_->setContentsMargins(0, 0, GlowRoomSlot::room, GlowRoomSlot::room);
    actionRow_->setSpacing(8);
    stack->addWidget(new GlowRoomSlot(actionRowView_));
}

QWidget* StylesDetailViewController::buildHeaderRow() {
    auto* row = new QWidget();
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    std::weak_ptr<StylesDetailViewController*> weak = self_;

    emojiTile_ = new EmojiTileButton();
    emojiTile_->onChange = [weak](const std::optional<std::string>&) {
        // markEdited ignores this while populate runs, so only user picks count.
        if (auto self = weak.lock()) (*self)->markEdited(false);
    };
    h->addWidget(emojiTile_, 0, Qt::AlignVCenter);

    // Both the name field and the name label column go into the row; applyEditability shows
    // exactly one of them.
    nameField_ = new VLPillField(Lq("styles.field.name"));
    nameField_->setCornerRadiusOverride(12);
    nameField_->setFontSize(13);
    nameField_->setFontWeight(QFont::DemiBold);
    nameField_->setFixedHeight(35);
    h->addWidget(nameField_, 1, Qt::AlignVCenter);

    nameLabelColumn_ = new QWidget();
    auto* column = new QVBoxLayout(nameLabelColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(8);
    nameLabel_ = makeLabel(QString(), VLFont::display(14, 700), VLColor::textPrimary());
    nameLabel_->setElideMode(Qt::ElideRight);
    nameRow->addWidget(nameLabel_, 0, Qt::AlignVCenter);
    // The badge and the read-only subtitle start hidden; look_.showsNoKeyBadge turns both on.
    headerBadge_ = new VLBadge(Lq("engine.badge.noKey"), VLBadge::Style::aiStyle(), VLBadge::Size::tag);
    headerBadge_->hide();
    nameRow->addWidget(headerBadge_, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    readonlySubtitleLabel_ = makeLabel(Lq("styles.window.readonly"), VLFont::system(11, QFont::Normal),
                                       VLColor::textSecondary());
    readonlySubtitleLabel_->hide();
    column->addWidget(readonlySubtitleLabel_);
    nameLabelColumn_->hide();
    h->addWidget(nameLabelColumn_, 1, Qt::AlignVCenter);
    return row;
}

QWidget* StylesDetailViewController::buildOptionsRow() {
    auto* row = new QWidget();
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    std::weak_ptr<StylesDetailViewController*> weak = self_;

    auto* rewriteLabel = makeLabel(Lq("styles.field.allowRewrite"), VLFont::system(12, QFont::Normal),
                                   VLColor::textSecondary());
    rewriteLabel->setToolTip(Lq("styles.field.allowRewrite.help"));
    h->addWidget(rewriteLabel);
    // Starts off; populate sets each style's value.
    allowRewriteToggle_ = new VLToggle(false);
    allowRewriteToggle_->onChange = [weak](bool) {
        if (auto self = weak.lock()) (*self)->markEdited(false);
    };
    h->addWidget(allowRewriteToggle_);
    h->addStretch(1);
    h->addWidget(makeLabel(Lq("styles.field.trailing"), VLFont::system(12, QFont::Normal), VLColor::textSecondary()));
    trailingSelect_ = new VLSelect({Lq("styles.trailing.useGlobal"), Lq("styles.trailing.period"),
                                    Lq("styles.trailing.space"), Lq("styles.trailing.none")},
                                   VLSelect::Size::inlined);
    trailingSelect_->onChange = [weak](int) {
        if (auto self = weak.lock()) (*self)->markEdited(false);
    };
    h->addWidget(trailingSelect_);
    return row;
}

QWidget* StylesDetailViewController::buildPromptCard() {
    auto* card = new ChromaCardView();
    // At least 150 px tall, even when the window is short.
    card->setMinimumHeight(150);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    promptView_ = new PlaceholderTextView(card);
    promptView_->setPlaceholderText(Lq("styles.placeholder.prompt"));
    promptView_->setFont(promptFont());
    promptView_->textColor = VLColor::textSecondary();
    promptView_->setUndoRedoEnabled(true);
    promptView_->setTextContainerInset(QSizeF(15, 13));
    promptView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    promptView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    promptView_->setLineWrapMode(QTextEdit::WidgetWidth);
    // Transparent backgrounds let the card's surface show through the text view.
    promptView_->viewport()->setAutoFillBackground(false);
    promptView_->setAutoFillBackground(false);
    promptView_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    promptView_->setLineSpacing(promptLineSpacing(promptFont()));
    layout->addWidget(promptView_);
    return card;
}

// MARK: - Showing

bool StylesDetailViewController::show(const StylesSelection& selection) {
    // Makes sure the widgets exist before they are filled. The function always returns true.
    view();
    currentSelection_ = selection;
    if (!selection.isCustom()) {
        // A built-in is never edited, so change observers and the editing copy are dropped.
        unwireDirtyObservers();
        editingStyle_.reset();
        isDirty_ = false;
        updateWindowTitleSuffix();
        populate(selection.style, false);
        upgradeBanner_->hide();
        // The Duplicate footer is rebuilt for every built-in selection.
        rebuildActionRow(builtInFooter());
    } else {
        // editingStyle_ holds the stored version, for Cancel and for the save check.
        editingStyle_ = selection.style;
        // Editable exactly when a key is usable: every row state except noKey.
        const bool editable = StyleEditorLook::keyUsable(rowState());
        populate(selection.style, editable);
        upgradeBanner_->setVisible(!editable);
        rebuildActionRow(customFooter(editable));
        // Change observers are wired only when typing is possible, after populate, so the fill
        // produces no edits.
        if (editable)
            wireDirtyObservers();
        else
            unwireDirtyObservers();
        isDirty_ = false;
        updateWindowTitleSuffix();
    }
    return true;
}

void StylesDetailViewController::populate(const kit::AIStyle& style, bool editable) {
    // Guards markEdited against the signals that the setters below emit.
    isPopulating_ = true;
    nameField_->textField->setText(qs(style.name));
    // A name longer than the field shows its start; a shorter one keeps the caret at its end.
    QLineEdit* nameText = nameField_->textField;
    // If the name is wider than the field's content area minus 8 px, the caret goes to 0 so the
    // name's start is visible.
    if (QFontMetricsF(nameText->font()).horizontalAdvance(nameText->text()) > nameText->contentsRect().width() - 8)
        nameText->setCursorPosition(0);
    nameLabel_->setText(qs(style.name));
    emojiTile_->setEmoji(style.emoji);
    // Set only when it differs from the style's value.
    if (allowRewriteToggle_->isOn() != style.allowRewrite) allowRewriteToggle_->setOn(style.allowRewrite);
    const auto& options = trailingOptions();
    // A trailing value not in the options leaves the select where it was.
    if (auto it = std::find(options.begin(), options.end(), style.trailing); it != options.end())
        trailingSelect_->setSelectedIndex(static_cast<int>(it - options.begin()));
    promptView_->setPlainText(qs(style.prompt));
    // The line spacing is applied again after the text is replaced.
    promptView_->setLineSpacing(promptLineSpacing(promptView_->font()));
    validationLabel_->hide();
    applyEditability(editable);
    isPopulating_ = false;
}

void StylesDetailViewController::applyEditability(bool editable) {
    // custom comes from the stored selection, while editable comes from the caller.
    // refreshKeepingEdits passes the current key state.
    const bool custom = currentSelection_ && currentSelection_->isCustom();
    look_ = StyleEditorLook::make(custom, rowState());
    nameField_->setVisible(editable);
    nameLabelColumn_->setVisible(!editable);
    emojiTile_->setEditable(editable);
    allowRewriteToggle_->setEnabled(editable);
    trailingSelect_->setEnabled(editable);
    promptView_->setReadOnly(!editable);
    // A style that cannot be edited (the built-in "None" has no prompt) invites no typing.
    promptView_->setPlaceholderText(editable ? Lq("styles.placeholder.prompt") : QString());
    promptView_->setTextInteractionFlags(editable ? Qt::TextEditorInteraction
                                                  : Qt::TextSelectableByMouse);
    updatePromptCounter();
    cloudInfoBanner_->setVisible(look_.showsCloudNote);
    headerBadge_->setVisible(look_.showsNoKeyBadge);
    readonlySubtitleLabel_->setVisible(look_.showsNoKeyBadge);
    readOnlyHintLabel_->setVisible(look_.showsReadOnlyHint);
    // The same three tiers as StyleEditorLook::make, keyed on the editable argument.
    const StyleEditorLook::PromptColor color = editable ? StyleEditorLook::PromptColor::textPrimary
                                               : StyleEditorLook::keyUsable(rowState())
                                                   ? StyleEditorLook::PromptColor::textSecondary
                                                   : StyleEditorLook::PromptColor::textTertiary;
    promptView_->textColor = promptInk(color);
    promptView_->viewport()->update();
}

void StylesDetailViewController::refreshKeepingEdits() {
    // Acts only for a custom style with unsaved edits, so typed text survives a change of key
    // state.
    if (!isDirty_ || !editingStyle_ || !currentSelection_ || !currentSelection_->isCustom()) return;
    const bool editable = StyleEditorLook::keyUsable(rowState());
    // The previous flag is restored rather than cleared, so a call nested inside populate keeps
    // populate's guard in place.
    const bool populating = isPopulating_;
    isPopulating_ = true;
    applyEditability(editable);
    isPopulating_ = populating;
    upgradeBanner_->setVisible(!editable);
    rebuildActionRow(customFooter(editable));
    if (editable)
        wireDirtyObservers();
    else
        unwireDirtyObservers();
}

void StylesDetailViewController::updatePromptCounter() {
    const auto counter = PromptCounter::of(promptView_->toPlainText().toStdString());
    promptCounterLabel_->setText(qs(counter.text()));
    promptCounterLabel_->setColor(counter.overLimit() ? VLColor::destructive() : VLColor::textTertiary());
    // The counter shows only while the prompt can be typed in.
    promptCounterLabel_->setVisible(!promptView_->isReadOnly());
}

// MARK: - Footer

std::vector<VLButton*> StylesDetailViewController::footerButtons() const {
    // Entries that are null are skipped, so the result holds only live buttons.
    std::vector<VLButton*> out;
    for (const auto& b : footerButtons_)
        if (b) out.push_back(b);
    return out;
}

std::vector<StylesDetailViewController::FooterSlot> StylesDetailViewController::builtInFooter() {
    std::weak_ptr<StylesDetailViewController*> weak = self_;
    auto* duplicate = new VLButton(Lq("styles.action.duplicate"), VLButton::Style::secondary, VLButton::Size::regular);
    // Duplicate stays visible without a key but cannot be clicked.
    duplicate->setEnabled(StyleEditorLook::keyUsable(rowState()));
    duplicate->onClick = [weak] {
        if (auto self = weak.lock()) (*self)->duplicateTapped();
    };
    return {FooterSlot::trailing(duplicate)};
}

std::vector<StylesDetailViewController::FooterSlot> StylesDetailViewController::customFooter(bool editable) {
    // A custom style without a key gets an empty footer, so the row is only cleared.
    if (!editable) return {};
    std::weak_ptr<StylesDetailViewController*> weak = self_;
    auto* remove = new VLButton(Lq("styles.action.delete"), VLButton::Style::link, VLButton::Size::regular);
    remove->setTitleColorOverride(VLColor::destructiveInk());
    remove->onClick = [weak] {
        if (auto self = weak.lock()) (*self)->deleteTapped();
    };
    auto* cancel = new VLButton(Lq("styles.action.cancel"), VLButton::Style::secondary, VLButton::Size::regular);
    cancel->onClick = [weak] {
        if (auto self = weak.lock()) (*self)->cancelTapped();
    };
    auto* save = new VLButton(Lq("styles.action.save"), VLButton::Style::primary, VLButton::Size::regular);
    save->onClick = [weak] {
        if (auto self = weak.lock()) (*self)->saveTapped();
    };
    return {FooterSlot::leading(remove), FooterSlot::trailing(cancel), FooterSlot::trailing(save)};
}

void StylesDetailViewController::rebuildActionRow(const std::vector<FooterSlot>& footer) {
    // The old buttons go later: this runs inside their own clicks (Delete, Save).
    while (QLayoutItem* item = actionRow_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    footerButtons_.clear();
    if (footer.empty()) return;
    // Leading slots go before the stretch and trailing slots after it, so Delete sits on the left
    // and Cancel and Save on the right.
    for (const auto& slot : footer)
        if (slot.side == FooterSlot::Side::leading) actionRow_->addWidget(slot.view);
    actionRow_->addStretch(1);
    for (const auto& slot : footer)
        if (slot.side == FooterSlot::Side::trailing) actionRow_->addWidget(slot.view);
    // footerButtons_ lists leading slots first, then trailing: Delete, Cancel, Save.
    for (const auto& side : {FooterSlot::Side::leading, FooterSlot::Side::trailing})
        for (const auto& slot : footer)
            if (slot.side == side) footerButtons_.emplace_back(static_cast<VLButton*>(slot.view));
}

// MARK: - Dirty tracking

void StylesDetailViewController::wireDirtyObservers() {
    // Unwiring first keeps repeated calls from connecting the same handler twice.
    unwireDirtyObservers();
    std::weak_ptr<StylesDetailViewController*> weak = self_;
    // textEdited fires only on user typing, not on setText.
    fieldObservers_.push_back(QObject::connect(nameField_->textField, &QLineEdit::textEdited, nameField_, [weak] {
        if (auto self = weak.lock()) (*self)->markEdited(false);
    }));
    // textChanged also fires on setPlainText; isPopulating_ filters those calls.
    fieldObservers_.push_back(QObject::connect(promptView_, &QTextEdit::textChanged, promptView_, [weak] {
        if (auto self = weak.lock()) (*self)->markEdited(true);
    }));
}

void StylesDetailViewController::unwireDirtyObservers() {
    for (auto& c : fieldObservers_) QObject::disconnect(c);
    fieldObservers_.clear();
}

void StylesDetailViewController::markEdited(bool promptEdit) {
    // Changes made by populate never mark the style dirty.
    if (isPopulating_) return;
    isDirty_ = true;
    updateWindowTitleSuffix();
    validationLabel_->hide();
    // Only prompt edits change the count, so only they refresh the counter.
    if (promptEdit) updatePromptCounter();
}

void StylesDetailViewController::updateWindowTitleSuffix() {
    if (!view_) return;
    QWidget* window = view_->window();
    // Skipped while the view is not inside another window: there is no window title to change.
    if (!window || window == view_) return;
    std::string title = L("styles.window.title");
    if (isDirty_) title += " \u2022 " + L("styles.dirtyTitleSuffix");
    // The suffix is the one edited mark: no Qt modified mark ("*") next to it.
    window->setWindowTitle(qs(title));
}

kit::AIStyleTrailing StylesDetailViewController::selectedTrailing() const {
    const int index = trailingSelect_->selectedIndex();
    const auto& options = trailingOptions();
    // An index outside the four options falls back to useGlobal.
    if (index < 0 || index >= static_cast<int>(options.size())) return kit::AIStyleTrailing::useGlobal;
    return options[static_cast<std::size_t>(index)];
}

// MARK: - Actions

void StylesDetailViewController::showValidation(const std::string& text) {
    validationLabel_->setText(qs(text));
    validationLabel_->show();
}

void StylesDetailViewController::alertForError(const std::string& message) {
    if (runAlert_) runAlert_(Alert{message, std::string(), {L("common.ok")}});
}

bool StylesDetailViewController::save() {
    // Saves only when the shown selection is still the style being edited.
    if (!editingStyle_ || !currentSelection_ || !currentSelection_->isCustom() ||
        currentSelection_->style.id != editingStyle_->id)
        return false;
    kit::AIStyle updated = *editingStyle_;
    updated.name = nameField_->textField->text().toStdString();
    updated.emoji = emojiTile_->emoji();
    updated.allowRewrite = allowRewriteToggle_->isOn();
    updated.trailing = selectedTrailing();
    updated.prompt = promptView_->toPlainText().toStdString();
    auto result = stylesService_.updateCustom(updated);
    // A saveFailed error still counts as applied; any other error shows under the fields and
    // leaves the edits dirty.
    if (!result && result.error().kind != StylesError::Kind::saveFailed) {
        showValidation(result.error().localizedDescription());
        return false;
    }
    // The stored copy becomes the saved values, so a later Cancel returns to them.
    editingStyle_ = updated;
    isDirty_ = false;
    updateWindowTitleSuffix();
    // The change is in effect but styles.json could not be written: say so.
    if (!result) showValidation(result.error().localizedDescription());
    return true;
}

void StylesDetailViewController::saveTapped() { (void)save(); }

void StylesDetailViewController::cancelTapped() {
    if (!editingStyle_) return;
    const kit::AIStyle style = *editingStyle_;
    // Refills the widgets from the last saved values, with the editor kept editable.
    populate(style, true);
    isDirty_ = false;
    updateWindowTitleSuffix();
}

void StylesDetailViewController::deleteTapped() {
    if (!editingStyle_) return;
    const kit::AIStyle style = *editingStyle_;
    // Without an alert runner the answer is 1, the Cancel button, so nothing is deleted.
    const int answer = runAlert_ ? runAlert_(Alert{formatText(L("styles.delete.confirm.title"), {style.name}),
                                                        L("styles.delete.confirm.body"),
                                                        {L("styles.action.delete"), L("styles.action.cancel")}})
                                 : 1;
    // 0 is the first button, Delete.
    if (answer != 0) return;
    auto weak = std::weak_ptr<StylesDetailViewController*>(self_);
    auto result = stylesService_.deleteCustom(style.id);
    // If the destructor has reset self_ during the deletion, the controller is stopped before it
    // touches its members.
    if (weak.expired()) return;
    editingStyle_.reset();
    currentSelection_.reset();
    isDirty_ = false;
    updateWindowTitleSuffix();
    // A failed deletion still clears the editor; the error shows in an alert.
    if (!result) alertForError(result.error().localizedDescription());
    // The alert may also have led to destruction, so the check is repeated before onDeleted_.
    if (weak.expired()) return;
    if (auto deleted = onDeleted_) deleted();
}

void StylesDetailViewController::duplicateTapped() {
    if (!currentSelection_) return;
    const kit::AIStyle source = currentSelection_->style;
    auto copy = stylesService_.duplicate(source.id);
    std::optional<std::string> copyName;
    if (copy) {
        // On success the copy's name goes to the log; on a saveFailed error the name of the last
        // custom style is logged.
        copyName = copy->name;
    } else if (copy.error().kind == StylesError::Kind::saveFailed && !stylesService_.customStyles().empty()) {
        copyName = stylesService_.customStyles().back().name;  // made, but not written
    }
    if (copyName)
        platform::core::Log::event(platform::core::Emoji::style,
                                   "duplicated built-in '" + source.name + "' → '" + *copyName + "'");
    // Any error, including saveFailed, shows an alert after the log line.
    if (!copy) alertForError(copy.error().localizedDescription());
}

bool StylesDetailViewController::canSwitchAway() {
    // Nothing is unsaved, so switching goes ahead without asking.
    if (!isDirty_ || !editingStyle_) return true;
    const int answer = runAlert_ ? runAlert_(Alert{formatText(L("styles.discardChanges.title"), {editingStyle_->name}),
                                                        L("styles.discardChanges.body"),
                                                        {L("styles.action.save"), L("styles.action.discard"),
                                                         L("styles.action.cancel")}})
                                 : 2;
    // Save: switching is allowed only if the save succeeded.
    if (answer == 0) return save();
    if (answer == 1) {
        const kit::AIStyle style = *editingStyle_;
        // Discard: refills from the saved values with the current key state before switching.
        populate(style, StyleEditorLook::keyUsable(rowState()));
        isDirty_ = false;
        updateWindowTitleSuffix();
        return true;
    }
    return false;
}

}  // namespace zeduv
