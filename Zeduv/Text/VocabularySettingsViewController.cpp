/*
 * Builds the vocabulary pane in two groups: words (a budget card, an entry field with add button
 * and refusal row, a word list) and replacements (a ReplacementsSectionView). refresh rebuilds the
 * budget and word list from scratch, and it runs on every vocabulary change notification. Rule
 * notifications go to the section's storeDidChange. Stores may arrive before the content is built;
 * the setters rebuild only once it exists, and otherwise buildContent's refresh picks them up.
 * Callbacks check a weak_ptr to lifetime_ and do nothing once it has expired.
 */
#include "Zeduv/Text/VocabularySettingsViewController.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/ChromaCardView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Text/BorderlessButton.h"
#include "Zeduv/Text/RefusalMessageRow.h"
#include "Zeduv/Lexicon/Replacements.h"
#include "Zeduv/Text/ReplacementsSectionView.h"
#include "Zeduv/Lexicon/Vocabulary.h"
#include "Zeduv/Text/VocabularyBudgetBar.h"
#include "Zeduv/Text/VocabularyWordRow.h"
#include "kit/VocabularyBudget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zeduv {

namespace {

// A label and its value on one baseline.
QWidget* budgetPair(const QString& label, const QString& value, const DynamicColor& valueColor) {
    auto* pair = new QWidget;
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* title = new KitLabel(label);
    title->setFont(VLFont::system(12.5, QFont::DemiBold));
    title->setColor(VLColor::textPrimary());
    title->setElideMode(Qt::ElideNone);
    auto* number = new KitLabel(value);
    number->setFont(VLFont::tabular(VLFont::system(12.5, QFont::DemiBold)));
    number->setColor(valueColor);
    number->setElideMode(Qt::ElideNone);
    number->setObjectName(QStringLiteral("value"));
    row->addWidget(title);
    row->addWidget(number);
    return pair;
}

}  // namespace

VocabularySettingsViewController::~VocabularySettingsViewController() = default;

QString VocabularySettingsViewController::paneTitle() const { return Lq("settings.vocabulary"); }

void VocabularySettingsViewController::buildContent() {
    addGroup(Lq("vocabulary.section.words"), Lq("vocabulary.section.words.explainer"));

    auto* budgetHost = new QWidget;
    auto* budgetLayout = new QVBoxLayout(budgetHost);
    budgetLayout->setContentsMargins(0, 0, 0, 0);
    // budgetHost_ and wordsHost_ stay as empty hosts whose single card rebuildBudget and
    // rebuildWordsList replace.
    budgetHost_ = budgetHost;
    addRow(budgetHost);

    auto* entry = new QWidget;
    auto* entryStack = new QVBoxLayout(entry);
    entryStack->setContentsMargins(0, 0, 0, 0);
    entryStack->setSpacing(9);
    auto* inputRow = new QWidget;
    auto* input = new QHBoxLayout(inputRow);
    input->setContentsMargins(0, 0, 0, 0);
    input->setSpacing(10);
    auto* field = new VLPillField(Lq("vocabulary.addPlaceholder"));
    field->setShowsRestingBorder(true);
    auto* add = new VLButton(Lq("vocabulary.addButton"), VLButton::Style::primary, VLButton::Size::regular);
    add->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    input->addWidget(field, 1, Qt::AlignVCenter);
    input->addWidget(add, 0, Qt::AlignVCenter);
    addTextField_ = field;
    addButton_ = add;
    auto* message = new RefusalMessageRow;
    messageRow_ = message;
    auto* wordsHost = new QWidget;
    auto* wordsLayout = new QVBoxLayout(wordsHost);
    wordsLayout->setContentsMargins(0, 0, 0, 0);
    wordsHost_ = wordsHost;
    entryStack->addWidget(inputRow);
    entryStack->addWidget(message);
    entryStack->addWidget(wordsHost);
    addRow(entry);
    // The button ends where the column ends: its glow is painted from the pane's page.
    add->setGlowHost(entry->parentWidget());

    addGroup(Lq("vocabulary.section.replacements"), Lq("vocabulary.section.replacements.explainer"));
    auto* section = new ReplacementsSectionView;
    replacementsSection_ = section;
    addRow(section);
    addBottomSpacer(16);

    field->onSubmit = guarded([this] { addCurrentWord(); });
    // This handler takes an argument, so it checks lifetime_ itself rather than through guarded,
    // which wraps only no-argument actions.
    field->onChange = [this, alive = std::weak_ptr<int>(lifetime_)](const QString& text) {
        if (alive.lock()) validateWord(text);
    };
    add->onClick = guarded([this] { addCurrentWord(); });

    // Runs after every host exists, because refresh returns early while budgetHost_ is null.
    refresh();
    auto& center = platform::core::NotificationCenter::shared();
    vocabularyObserver_ = center.addObserver(Vocabulary::didChangeNotification, [this](const auto&) { handleVocabularyDidChange(); });
    replacementsObserver_ = center.addObserver(Replacements::didChangeNotification, [this](const auto&) {
        if (replacementsSection_) replacementsSection_->storeDidChange();
    });
}

// The weak_ptr locks to null once lifetime_ is released, so a late call does nothing.
std::function<void()> VocabularySettingsViewController::guarded(std::function<void()> action) {
    return [alive = std::weak_ptr<int>(lifetime_), action = std::move(action)] {
        if (alive.lock()) action();
    };
}

void VocabularySettingsViewController::setVocabulary(std::shared_ptr<Vocabulary> store) {
    vocabulary_ = std::move(store);
    // Before the content is built, only the store is kept.
    if (isViewLoaded() && budgetHost_) {
        rebuildBudget();
        rebuildWordsList();
        // The typed word is checked again against the new store's words.
        if (addTextField_) validateWord(addTextField_->textField->text());
    }
}

void VocabularySettingsViewController::setReplacements(std::shared_ptr<Replacements> store) {
    replacements_ = std::move(store);
    if (isViewLoaded() && replacementsSection_) replacementsSection_->setReplacements(replacements_);
}

void VocabularySettingsViewController::handleVocabularyDidChange() { refresh(); }

void VocabularySettingsViewController::refresh() {
    if (!budgetHost_) return;
    rebuildBudget();
    rebuildWordsList();
    // The section treats the same store again as a refresh and defers it while a row is editing.
    if (replacementsSection_) replacementsSection_->setReplacements(replacements_);
    if (addTextField_) validateWord(addTextField_->textField->text());
}

// Removes and hides every widget child at once and frees each on a later event-loop pass.
// Non-widget children, such as the layout, are left.
void VocabularySettingsViewController::clearHost(QWidget* host) {
    // A row's own delete button may have brought us here: the old views go later.
    for (QObject* child : host->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w) continue;
        host->layout()->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
}

void VocabularySettingsViewController::rebuildBudget() {
    clearHost(budgetHost_);
    // A missing store counts as an empty list.
    const std::vector<std::string> words = vocabulary_ ? vocabulary_->words() : std::vector<std::string>{};
    const int used = kit::VocabularyBudget::spaceUsed(words);
    const auto zone = kit::VocabularyBudget::zone(words);
    const bool comfortable = zone == kit::VocabularyBudget::Zone::comfortable;
    const DynamicColor& valueColor = comfortable ? VLColor::textSecondary() : VLColor::warning();

    auto* card = new ChromaCardView;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(15, 13, 15, 13);
    column->setSpacing(9);
    auto* top = new QWidget;
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    QWidget* wordsPair = budgetPair(Lq("vocabulary.budget.words"), QString::number(words.size()), VLColor::textSecondary());
    wordsPair->setObjectName(QStringLiteral("words"));
    topRow->addWidget(wordsPair, 0, Qt::AlignBottom);
    topRow->addStretch(1);
    QWidget* spacePair = budgetPair(Lq("vocabulary.budget.space"),
                                    QStringLiteral("%1 / %2").arg(used).arg(kit::VocabularyBudget::maxPromptTokens), valueColor);
    spacePair->setObjectName(QStringLiteral("space"));
    topRow->addWidget(spacePair, 0, Qt::AlignBottom);
    column->addWidget(top);
    // Over budget, the fraction exceeds 1, and the bar clamps it.
    column->addWidget(new VocabularyBudgetBar(static_cast<double>(used) / kit::VocabularyBudget::maxPromptTokens, zone));
    // Any zone other than comfortable or warning takes the over key.
    const char* captionKey = zone == kit::VocabularyBudget::Zone::comfortable ? "vocabulary.budget.caption"
                             : zone == kit::VocabularyBudget::Zone::warning   ? "vocabulary.budget.warning"
                                                                              : "vocabulary.budget.over";
    auto* caption = new KitLabel(Lq(captionKey));
    caption->setObjectName(QStringLiteral("caption"));
    caption->setFont(VLFont::system(11, QFont::Normal));
    caption->setColor(comfortable ? VLColor::textTertiary() : VLColor::warning());
    caption->setWordWrap(true);
    caption->setMaximumLines(3);
    caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(caption);
    budgetHost_->layout()->addWidget(card);
    letTheWindowDecideTheWidth(card);
}

void VocabularySettingsViewController::rebuildWordsList() {
    clearHost(wordsHost_);
    // An empty or missing store leaves the host with no card.
    if (!vocabulary_ || vocabulary_->words().empty()) return;
    const std::vector<std::string>& words = vocabulary_->words();
    const kit::VocabularyBudget::Split split = kit::VocabularyBudget::split(words);
    const int count = static_cast<int>(words.size());
    // Positions below notSent are drawn as not in use and the rest as in use.
    const int notSent = static_cast<int>(split.beyond.size());
    std::vector<QWidget*> rows;
    // Reads the word from the store by position, and its delete button hands that same position to
    // deleteWord.
    auto wordRow = [this](int position, bool inUse) {
        auto* row = new VocabularyWordRow(qs(vocabulary_->words()[static_cast<std::size_t>(position)]), position, inUse);
        row->onDelete = [this, alive = std::weak_ptr<int>(lifetime_)](int at) {
            if (alive.lock()) deleteWord(at);
        };
        return row;
    };
    // Expanded, or short enough, the list shows a divider and the unsent words only when some
    // exist, then the sent words. Otherwise it shows the last wordsPreviewCount words and a
    // show-all row.
    if (showsEveryWord_ || count <= wordsPreviewCount) {
        if (notSent > 0) rows.push_back(new VocabularyDividerRow(Lq("vocabulary.notInUse")));
        for (int i = 0; i < notSent; ++i) rows.push_back(wordRow(i, false));
        for (int i = notSent; i < count; ++i) rows.push_back(wordRow(i, true));
    } else {
        // The newest words, each drawn as it is: sent or not.
        for (int i = count - wordsPreviewCount; i < count; ++i) rows.push_back(wordRow(i, i >= notSent));
        auto* showAll = new VocabularyShowAllRow(count, notSent);
        // Connected with showAll as context, so the connection goes away with that row.
        QObject::connect(showAll->button, &QAbstractButton::clicked, showAll, guarded([this] { showEveryWord(); }));
        rows.push_back(showAll);
    }
    ChromaCardView* card = this->card(rows, 14);
    wordsHost_->layout()->addWidget(card);
    letTheWindowDecideTheWidth(card);
}

// Every widget is null-checked, since a look can arrive before buildContent has created them.
void VocabularySettingsViewController::applyLook(const RefusalLook& look) {
    look_ = look;
    if (messageRow_) messageRow_->apply(look);
    if (addTextField_) addTextField_->setWarningTint(look.showsMessage ? look.dotColor : std::nullopt);
    if (addButton_ && addButton_->isEnabled() != look.addEnabled) {
        addButton_->setEnabled(look.addEnabled);
        addButton_->updateLabelColor();
        addButton_->update();
    }
}

void VocabularySettingsViewController::validateWord(const QString& text) {
    const std::string trimmed = kit::VocabularyBudget::trimmed(text.toStdString());
    // An empty entry clears the refusal and restores the placeholder instead of being checked.
    if (trimmed.empty()) {
        applyLook(RefusalLook::none());
        if (addTextField_) addTextField_->setPlaceholder(Lq("vocabulary.addPlaceholder"));
        return;
    }
    const auto rejection = kit::VocabularyBudget::check(trimmed, vocabulary_ ? vocabulary_->words() : std::vector<std::string>{});
    applyLook(rejection ? RefusalLook::forWord(*rejection) : RefusalLook::none());
}

void VocabularySettingsViewController::addCurrentWord() {
    if (!addTextField_) return;
    const std::string trimmed = kit::VocabularyBudget::trimmed(addTextField_->textField->text().toStdString());
    if (trimmed.empty()) return;
    // Without a store, the entry is cleared and the pane redrawn.
    if (!vocabulary_) {
        addTextField_->textField->clear();
        refresh();
        return;
    }
    const Vocabulary::WriteOutcome outcome = vocabulary_->add(trimmed);
    switch (outcome.kind) {
        // The refusal shows, and the field keeps its text.
        case Vocabulary::WriteOutcome::Kind::rejected: applyLook(RefusalLook::forWord(outcome.rejection)); return;
        case Vocabulary::WriteOutcome::Kind::saveFailed:
            // The word was not kept: it stays in the field for another try.
            applyLook(RefusalLook::saveFailed("vocabulary.error.saveFailed"));
            return;
        case Vocabulary::WriteOutcome::Kind::saved:
            addTextField_->textField->clear();
            refresh();
            return;
    }
}

void VocabularySettingsViewController::deleteWord(int position) {
    // An out-of-range position, or a missing store, does nothing.
    if (!vocabulary_ || position < 0 || static_cast<std::size_t>(position) >= vocabulary_->words().size()) return;
    const bool failed = vocabulary_->remove(static_cast<std::size_t>(position)).kind == Vocabulary::WriteOutcome::Kind::saveFailed;
    // The list shows the store: a word that could not be deleted stays, and says why.
    refresh();
    // Applied after refresh, whose validateWord would otherwise replace the look.
    if (failed) applyLook(RefusalLook::saveFailed("vocabulary.error.deleteFailed"));
}

void VocabularySettingsViewController::showEveryWord() {
    // The flag stays set for the controller's lifetime, so later rebuilds keep showing every word.
    showsEveryWord_ = true;
    rebuildWordsList();
}

}  // namespace zeduv
