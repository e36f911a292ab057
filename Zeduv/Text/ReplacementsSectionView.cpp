/*
 * Builds and drives the replacement-rule editor. It stacks an entry pair with its add button and
 * refusal row, a search row with a short count, a host that holds either a rules card or an
 * empty-state card, and a footer count. Every change to the rules goes through rebuildList, which
 * drops the old card and builds a new one from the store's current rules filtered by the query.
 * validate then checks the entry against those rules and applies the resulting look. Each callback
 * handed to a child holds a QPointer to the view and does nothing once the view is gone. While a
 * row is editing, rebuilds wait in rebuildPending_ until that row reports that editing ended.
 */
#include "Zeduv/Text/ReplacementsSectionView.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/ChromaCardView.h"
#include "Zeduv/Interface/ChromaSeparator.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Text/BorderlessButton.h"
#include "Zeduv/Text/ExampleChipButton.h"
#include "Zeduv/Text/RefusalMessageRow.h"
#include "Zeduv/Text/ReplacementListView.h"
#include "Zeduv/Text/ReplacementPairField.h"
#include "Zeduv/Text/ReplacementRowView.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zeduv {

namespace {

// Both count labels share this styling: the search row's label shows the short count, and the
// footer shows a full sentence.
KitLabel* countText() {
    auto* label = new KitLabel;
    label->setFont(VLFont::system(11, QFont::Normal));
    label->setColor(VLColor::cardCountText());
    return label;
}

}  // namespace

ReplacementsSectionView::ReplacementsSectionView(QWidget* parent)
    : QWidget(parent),
      pair(new ReplacementPairField(ReplacementPairField::Style::pill)),
      addButton(new VLButton(Lq("vocabulary.addButton"), VLButton::Style::primary, VLButton::Size::regular)),
      messageRow(new RefusalMessageRow(Lq("replacements.editIt"))),
      searchField(new VLPillField(Lq("replacements.search.placeholder"))),
      searchRow(new QWidget),
      listHost(new QWidget),
      countLabel(countText()),
      footerCount(countText()),
      stack(new QVBoxLayout(this)) {
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);

    auto* inputRow = new QWidget;
    auto* input = new QHBoxLayout(inputRow);
    input->setContentsMargins(0, 0, 0, 0);
    input->setSpacing(10);
    input->addWidget(pair, 1, Qt::AlignVCenter);
    // A fixed size keeps the button at its natural width, while the pair field takes all of the
    // row's stretch.
    addButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    input->addWidget(addButton, 0, Qt::AlignVCenter);

    auto* search = new QHBoxLayout(searchRow);
    search->setContentsMargins(0, 0, 0, 0);
    search->setSpacing(10);
    search->addWidget(searchField, 1, Qt::AlignVCenter);
    countLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    countLabel->setElideMode(Qt::ElideNone);
    search->addWidget(countLabel, 0, Qt::AlignVCenter);
    // The search row stays hidden until rebuildList counts at least searchAppearsAt rules.
    searchRow->hide();

    auto* host = new QVBoxLayout(listHost);
    host->setContentsMargins(0, 0, 0, 0);
    host->setSpacing(0);

    // This list sets the top-to-bottom order of the section. The casts give the initializer list
    // the single element type QWidget*.
    for (QWidget* part : {inputRow, static_cast<QWidget*>(messageRow), searchRow, listHost, static_cast<QWidget*>(footerCount)})
        stack->addWidget(part);
    footerCount->hide();

    // The QPointer turns null when the view is destroyed, so each callback below checks it before
    // calling back into the view.
    QPointer<ReplacementsSectionView> self(this);
    pair->onChange = [self] {
        if (self) self->validate();
    };
    pair->onSubmit = [self] {
        if (self) self->addCurrent();
    };
    addButton->onClick = [self] {
        if (self) self->addCurrent();
    };
    // Each keystroke stores the query and rebuilds the list, and makeRulesCard filters the rows
    // with that query.
    searchField->onChange = [self](const QString& text) {
        if (!self) return;
        self->query_ = text;
        self->rebuildList();
    };
    QObject::connect(messageRow->editItButton(), &QAbstractButton::clicked, this, [self] {
        if (self) self->editTheDuplicate();
    });
    // No store is set yet, so storeRules is empty and the empty-state card shows at first.
    rebuildList();
}

void ReplacementsSectionView::setReplacements(const std::shared_ptr<Replacements>& store) {
    // owner_before returning false both ways means the two pointers share one control block. The
    // trailing test keeps a null store from ever counting as the same store.
    const bool sameStore = !replacements_.owner_before(store) && !store.owner_before(replacements_) && store;
    replacements_ = store;
    // The same store handed over again (a pane refresh) leaves an open editor alone.
    if (sameStore && anyRowEditing()) rebuildPending_ = true;
    else rebuildList();
    // validate runs in both branches, so the refusal matches the new store even when the rebuild
    // waits.
    validate();
}

std::vector<kit::ReplacementRule> ReplacementsSectionView::storeRules() const {
    // An expired store locks to null, and the view then behaves as if there were no rules.
    if (auto store = replacements_.lock()) return store->rules();
    return {};
}

// Filters fresh from the store with the current query, not from the rows that are drawn.
std::vector<VisibleRule> ReplacementsSectionView::visibleRules() const { return zeduv::visibleRules(storeRules(), query_); }

// Searches the whole subtree of listHost, so chips nested in the empty card's layout are found;
// chips that are explicitly hidden are skipped.
std::vector<ExampleChipButton*> ReplacementsSectionView::exampleChips() const {
    std::vector<ExampleChipButton*> chips;
    for (QWidget* w : listHost->findChildren<QWidget*>())
        if (auto* chip = dynamic_cast<ExampleChipButton*>(w); chip && !chip->isHidden()) chips.push_back(chip);
    return chips;
}

void ReplacementsSectionView::retireListContent() {
    // On the first build listContent_ is still null.
    if (!listContent_) return;
    // A row's own click or key may have brought us here: the old rows go later.
    for (QWidget* w : listContent_->findChildren<QWidget*>())
        if (auto* row = dynamic_cast<ReplacementRowView*>(w)) row->retire();
    // Taking the card out of the layout and hiding it removes it from view at once. Clearing list_
    // makes anyRowEditing and rowAt see no rows until the next card exists.
    listHost->layout()->removeWidget(listContent_);
    listContent_->hide();
    listContent_->deleteLater();
    listContent_ = nullptr;
    list_ = nullptr;
}

void ReplacementsSectionView::rebuildList() {
    retireListContent();
    // This rebuild satisfies any deferred one.
    rebuildPending_ = false;
    const std::vector<kit::ReplacementRule> rules = storeRules();
    const int n = static_cast<int>(rules.size());
    // With 11 rules, the search row stays hidden and the footer shows the count. At 12, the search
    // row with its short count appears and the footer hides. At 0, both are hidden.
    searchRow->setVisible(n >= searchAppearsAt);
    countLabel->setText(Lq("replacements.countShort", {std::to_string(n)}));
    footerCount->setText(Lq(n == 1 ? "replacements.count.one" : "replacements.count", {std::to_string(n)}));
    footerCount->setVisible(n >= 1 && n < searchAppearsAt);
    // n counts every stored rule, not only the matches. A query that matches nothing still gets a
    // rules card, just with no rows in it.
    listContent_ = n >= 1 ? makeRulesCard(rules) : makeEmptyCard();
    listHost->layout()->addWidget(listContent_);
    // storeDidChange compares the store with these rules to skip a rebuild that would draw the
    // same list.
    shownRules_ = rules;
}

QWidget* ReplacementsSectionView::makeRulesCard(const std::vector<kit::ReplacementRule>& rules) {
    auto* card = new ChromaCardView;
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    auto* list = new ReplacementListView;
    cardLayout->addWidget(list);
    // Set before the rows exist, so anyRowEditing and rowAt find this card's rows.
    list_ = list;
    QPointer<ReplacementsSectionView> self(this);
    // Separators go only between rows, so n rows get n−1 separators.
    bool first = true;
    for (const VisibleRule& visible : zeduv::visibleRules(rules, query_)) {
        if (!first) {
            auto* separator = new ChromaSeparator(14);
            separator->setFixedHeight(1);
            list->stack()->addWidget(separator);
        }
        first = false;
        // The row carries visible.index, not its position in the filtered list, and hands that
        // index to deleteRule, saveRow and openRow.
        auto* row = new ReplacementRowView(visible.rule, static_cast<int>(visible.index));
        row->onDelete = [self](int index) {
            if (self) self->deleteRule(index);
        };
        row->onSave = [self](int index, const QString& heard, const QString& write) {
            // Once the view is gone, the row gets a saved outcome without the store being touched.
            if (!self) return Replacements::WriteOutcome::saved();
            return self->saveRow(index, heard, write);
        };
        row->onOpenInRebuiltList = [self](int index, bool focusingWrite) {
            if (self) self->openRow(index, focusingWrite);
        };
        // When a row closes after setReplacements or storeDidChange deferred a rebuild, the
        // rebuild runs now, unless another row is still editing.
        row->onEditingEnded = [self] {
            if (self && self->rebuildPending_ && !self->anyRowEditing()) {
                self->rebuildList();
                self->validate();
            }
        };
        list->stack()->addWidget(row);
        // Flashes once, then clears. If the query filters the new rule out, flashIndex_ stays set
        // for a later build.
        if (flashIndex_ && *flashIndex_ == visible.index) {
            row->flashAsNew();
            flashIndex_.reset();
        }
    }
    return card;
}

QWidget* ReplacementsSectionView::makeEmptyCard() {
    auto* card = new ChromaCardView;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto* empty = new KitLabel(Lq("replacements.empty"));
    empty->setFont(VLFont::system(12, QFont::Normal));
    empty->setColor(VLColor::textSecondary());
    empty->setWordWrap(true);
    empty->setMaximumLines(4);
    empty->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(empty);
    auto* example = new KitLabel(Lq("replacements.forExample"));
    // Falls back to a bold system font of the same size. The letter spacing applies either way.
    QFont exampleFont = VLFont::display(9.5, 700);
    if (!VLFont::displayFontAvailable()) exampleFont = VLFont::system(9.5, QFont::Bold);
    exampleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    example->setFont(exampleFont);
    example->setColor(VLColor::cardMetaText());
    column->addWidget(example);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    QPointer<ReplacementsSectionView> self(this);
    // The chips read the keys replacements.example1.heard and .write, then
    // replacements.example2.heard and .write.
    for (const char* n : {"1", "2"}) {
        const std::string prefix = std::string("replacements.example") + n;
        auto* chip = new ExampleChipButton(Lq(prefix + ".heard"), Lq(prefix + ".write"));
        // The chip is the signal's sender, so the connection goes away with the chip.
        QObject::connect(chip, &QAbstractButton::clicked, this, [self, chip] {
            if (self) self->exampleTapped(chip);
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    return card;
}

// look_ keeps the look for currentLook. The warning tint shows only while a message does.
void ReplacementsSectionView::applyLook(const RefusalLook& look) {
    look_ = look;
    messageRow->apply(look);
    pair->setWarningTint(look.showsMessage ? look.dotColor : std::nullopt);
    // The button's state, label colour and repaint change only when the enabled state actually
    // flips.
    if (addButton->isEnabled() != look.addEnabled) {
        addButton->setEnabled(look.addEnabled);
        addButton->updateLabelColor();
        addButton->update();
    }
}

void ReplacementsSectionView::validate() {
    const std::vector<kit::ReplacementRule> rules = storeRules();
    // Both sides are trimmed before they are checked against the stored rules.
    const auto rejection = kit::ReplacementRules::check(kit::ReplacementRules::trimmed(pair->heardField->text().toStdString()),
                                                        kit::ReplacementRules::trimmed(pair->writeField->text().toStdString()), rules);
    const RefusalLook look = RefusalLook::forRule(rejection, rules);
    // duplicateIndex_ is overwritten only when a new duplicate is found, so editTheDuplicate still
    // has the last one after the entry changes.
    if (look.duplicateIndex) duplicateIndex_ = look.duplicateIndex;
    applyLook(look);
}

void ReplacementsSectionView::addCurrent() {
    // Nothing happens unless the pair reports itself complete.
    if (!pair->isComplete()) return;
    auto store = replacements_.lock();
    if (!store) {
        // Without a store, only the refusal is refreshed.
        validate();
        return;
    }
    const Replacements::WriteOutcome outcome =
        store->add(pair->heardField->text().toStdString(), pair->writeField->text().toStdString());
    // A rejection is shown by validate from the current rules; only a failed save gets its own
    // look on top.
    if (outcome.kind != Replacements::WriteOutcome::Kind::saved) {
        validate();
        // A failed write took the rule back; the entry stays for another try.
        if (outcome.kind == Replacements::WriteOutcome::Kind::saveFailed)
            applyLook(RefusalLook::saveFailed("replacements.error.saveFailed"));
        return;
    }
    // Points at the last stored rule, where the new rule is taken to be. For example, with three
    // rules after the add, it is 2.
    flashIndex_ = store->rules().empty() ? std::nullopt : std::optional<std::size_t>(store->rules().size() - 1);
    pair->heardField->clear();
    pair->writeField->clear();
    pair->setWarningTint(std::nullopt);
    pair->refreshCounter();
    // Runs the pair's change handler as a typed change would. Copying it first skips the call when
    // no handler is set.
    if (auto callback = pair->onChange) callback();
    rebuildList();
    validate();
    // Focus returns to the heard field for the next rule.
    pair->heardField->setFocus(Qt::OtherFocusReason);
    pair->focusChanged();
}

void ReplacementsSectionView::deleteRule(int index) {
    bool failed = false;
    if (auto store = replacements_.lock()) {
        // An index outside the store removes nothing, but the list is still rebuilt.
        const bool inList = index >= 0 && static_cast<std::size_t>(index) < store->rules().size();
        failed = inList && store->remove(static_cast<std::size_t>(index)).kind == Replacements::WriteOutcome::Kind::saveFailed;
    }
    rebuildList();
    validate();
    // Applied after validate, which would otherwise replace the save-failed look.
    if (failed) applyLook(RefusalLook::saveFailed("replacements.error.saveFailed"));
}

Replacements::WriteOutcome ReplacementsSectionView::saveRow(int index, const QString& heard, const QString& write) {
    auto store = replacements_.lock();
    if (!store) {
        // Without a store, the list is replaced and the row is answered with a saved outcome.
        rebuildList();
        validate();
        return Replacements::WriteOutcome::saved();
    }
    const Replacements::WriteOutcome outcome =
        store->update(static_cast<std::size_t>(std::max(0, index)), heard.toStdString(), write.toStdString());
    switch (outcome.kind) {
        // Returned to the row with no rebuild, so the row and its edit stay as they are.
        case Replacements::WriteOutcome::Kind::rejected: return outcome;
        case Replacements::WriteOutcome::Kind::saveFailed:
            // The row stays open with the edit; the old rule is still stored.
            applyLook(RefusalLook::saveFailed("replacements.error.saveFailed"));
            return outcome;
        case Replacements::WriteOutcome::Kind::saved: break;
    }
    // After a save, the row that asked is retired along with the rest and redrawn from the store.
    rebuildList();
    validate();
    return outcome;
}

bool ReplacementsSectionView::anyRowEditing() const {
    // With no rules card, no row can be editing.
    if (!list_) return false;
    for (ReplacementRowView* row : list_->rows())
        if (row->isEditing()) return true;
    return false;
}

// Matches by store index, so a row filtered out by the query gives null.
ReplacementRowView* ReplacementsSectionView::rowAt(int index) const {
    if (!list_) return nullptr;
    for (ReplacementRowView* row : list_->rows())
        if (row->index() == index) return row;
    return nullptr;
}

void ReplacementsSectionView::openRow(int index, bool focusingWrite) {
    // Does nothing when that rule has no row in the current list.
    if (ReplacementRowView* row = rowAt(index)) row->beginEditing(focusingWrite);
}

void ReplacementsSectionView::storeDidChange() {
    // When the rules equal those last drawn, nothing is rebuilt.
    if (storeRules() == shownRules_) return;
    // Waits while a row is editing so its open editor is not destroyed.
    if (anyRowEditing()) {
        rebuildPending_ = true;
        return;
    }
    rebuildList();
    validate();
}

void ReplacementsSectionView::exampleTapped(ExampleChipButton* chip) {
    if (!chip) return;
    const QString id = chip->identifier();
    // Splits at the first separator only, so any later separator stays in the write part.
    const qsizetype cut = id.indexOf(ExampleChipButton::separator);
    QStringList parts;
    if (cut < 0) parts << id;
    else parts << id.left(cut) << id.mid(cut + 1);
    // Dropping empty parts means that a missing separator, or an empty side, leaves fewer than two
    // parts, and nothing is filled in.
    parts.removeAll(QString());
    if (parts.size() != 2) return;
    pair->heardField->setText(parts[0]);
    pair->writeField->setText(parts[1]);
    pair->refreshCounter();
    pair->writeField->setFocus(Qt::OtherFocusReason);
    pair->focusChanged();
    // Run explicitly so the refusal matches the filled pair.
    validate();
}

void ReplacementsSectionView::editTheDuplicate() {
    if (!duplicateIndex_) return;
    // Clearing the query keeps the duplicate from being filtered out of the rebuilt list.
    query_.clear();
    searchField->textField->clear();
    rebuildList();
    ReplacementRowView* row = rowAt(static_cast<int>(*duplicateIndex_));
    if (!row) return;
    row->beginEditing(true);
    // The new rows are laid out on the next pass; scroll then.
    QTimer::singleShot(0, row, [row = QPointer<ReplacementRowView>(row)] {
        if (!row) return;
        // Walks up to the nearest QScrollArea; with none above the row, nothing scrolls.
        for (QWidget* p = row->parentWidget(); p; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) {
                area->ensureWidgetVisible(row, 0, 0);
                return;
            }
    });
}

}  // namespace zeduv
