// The kit's retention period has a case named `forever`, which Qt defines as a macro: the
// kit headers come before any Qt header.
#include "kit/FileSizeText.h"
#include "kit/HistorySettings.h"
#include "kit/RetentionPeriod.h"
#include "kit/TranscriptionHistory.h"

#include "Zeduv/History/HistorySettingsViewController.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/History/ChromaDiscreteSlider.h"
#include "Zeduv/Interface/ChromaCardView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLToggle.h"
#include "Zeduv/Interface/PaneAlert.h"
#include "platform/core/Defaults.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace zeduv {

using platform::core::Defaults;
namespace HistorySettings = kit::HistorySettings;

namespace {

// Maps a keep-history step to its label key, clamped to 0…4: -1 gives the day label and 7 gives
// the forever label.
const char* retentionLabelKey(int step) {
    static const char* keys[] = {"history.retention.day", "history.retention.week", "history.retention.month",
                                 "history.retention.year", "history.retention.forever"};
    return keys[std::clamp(step, 0, 4)];
}

// The card of one view, edge to edge.
ChromaCardView* cardOf(QWidget* view) {
    // The card gets no margins, so the wrapped view fills it.
    auto* card = new ChromaCardView();
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    return card;
}

}  // namespace

// By default the retention cut-off is measured from the system clock; the member can be replaced.
HistorySettingsViewController::HistorySettingsViewController() : now([] { return std::chrono::system_clock::now(); }) {}

QString HistorySettingsViewController::paneTitle() const { return Lq("settings.history"); }
QString HistorySettingsViewController::paneSubtitle() const { return Lq("history.subtitle"); }

// Index i is slider step i, in the same order as entryLabels in buildContent. The last value, 0,
// is stored for the unlimited step.
const std::vector<std::int64_t>& HistorySettingsViewController::maxEntryValues() {
    static const std::vector<std::int64_t> values = {50, 100, 250, 500, 1000, 0};
    return values;
}

const std::vector<std::int64_t>& HistorySettingsViewController::trashRetentionValues() {
    static const std::vector<std::int64_t> values = {7, 14, 30, 60, 0};
    return values;
}

// The loop stops before the last value, so 0, a negative number or an unlisted limit such as 300
// all map to the unlimited step, 5.
int HistorySettingsViewController::maxEntriesStep(std::int64_t stored) {
    const auto& values = maxEntryValues();
    for (std::size_t i = 0; i + 1 < values.size(); ++i)
        if (values[i] == stored) return static_cast<int>(i);
    return static_cast<int>(values.size()) - 1;
}

// An unlisted positive number such as 45 lands on step 2, the 30-day position. The badge then
// shows the stored days.
int HistorySettingsViewController::trashRetentionStep(std::int64_t stored) {
    const auto& values = trashRetentionValues();
    if (stored <= 0) return static_cast<int>(values.size()) - 1;  // never purges
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == stored) return static_cast<int>(i);
    return 2;
}

// Builds three groups in order: storage (save audio, keep history, entry limit), trash, and an
// unnamed group for erasing. The keep-history slider is filled into its placeholder last, by
// rebuildRetention.
void HistorySettingsViewController::buildContent() {
    const auto fullWidth = [this](QWidget* view) {
        addRow(view);
        letTheWindowDecideTheWidth(view);
    };
    Defaults& defaults = Defaults::standard();

    addGroup(Lq("history.section.storage"));
    auto* saveAudio = new VLToggle(HistorySettings::saveAudioEnabled(defaults));
    // Each flip is written to the defaults straight away; nothing waits for a save step.
    saveAudio->onChange = [](bool on) { Defaults::standard().setBool(HistorySettings::saveAudioEnabledKey, on); };
    saveAudioToggle_ = saveAudio;
    fullWidth(card({labeledRow(Lq("history.saveAudio"), saveAudio, Lq("history.saveAudioHint"))}, 14));

    // An empty placeholder holds the keep-history slider, so rebuildRetention can replace the
    // slider in place without moving the rows around it.
    auto* host = new QWidget();
    retentionHost_ = host;
    fullWidth(host);

    // The stored limit shows in the badge as it is, also when the slider offers no such step.
    QStringList entryLabels = {"50", "100", "250", "500", "1000", Lq("history.maxEntries.unlimited")};
    const std::int64_t storedMax = HistorySettings::maxEntries(defaults);
    auto* maxEntries = new ChromaDiscreteSlider(entryLabels, maxEntriesStep(storedMax), Lq("history.maxEntries"));
    // For 300, the step is 5 and values[5] is 0, which does not match, so the badge reads "300". A
    // stored 0 keeps the slider's own label.
    if (storedMax > 0 && maxEntryValues()[static_cast<std::size_t>(maxEntriesStep(storedMax))] != storedMax)
        maxEntries->setBadgeText(QString::number(storedMax));
    // Every step change is stored as soon as it happens. Step 5 stores 0, and out-of-range steps
    // store nothing.
    maxEntries->onChange = [](int step) {
        if (step >= 0 && static_cast<std::size_t>(step) < maxEntryValues().size())
            Defaults::standard().setInteger(HistorySettings::maxEntriesKey, maxEntryValues()[static_cast<std::size_t>(step)]);
    };
    maxEntriesSlider_ = maxEntries;
    fullWidth(cardOf(maxEntries));

    addGroup(Lq("settings.history.trash.section"), Lq("history.section.trash.explainer"));
    QStringList dayLabels;
    // These labels must stay in the same order as trashRetentionValues, because a step indexes
    // both.
    for (const char* key : {"settings.history.trash.autoEmpty.7d", "settings.history.trash.autoEmpty.14d",
                            "settings.history.trash.autoEmpty.30d", "settings.history.trash.autoEmpty.60d",
                            "settings.history.trash.autoEmpty.never"})
        dayLabels << Lq(key);
    const std::int64_t storedDays = HistorySettings::trashRetentionDays(defaults);
    auto* days = new ChromaDiscreteSlider(dayLabels, trashRetentionStep(storedDays), Lq("settings.history.trash.autoEmpty"));
    if (storedDays > 0 && trashRetentionValues()[static_cast<std::size_t>(trashRetentionStep(storedDays))] != storedDays)
        days->setBadgeText(Lq("settings.history.trash.autoEmpty.days", {std::to_string(storedDays)}));
    // Stores the day count for the step at once. The last step stores 0.
    days->onChange = [](int step) {
        if (step >= 0 && static_cast<std::size_t>(step) < trashRetentionValues().size())
            Defaults::standard().setInteger(HistorySettings::trashRetentionDaysKey,
                                            trashRetentionValues()[static_cast<std::size_t>(step)]);
    };
    trashRetentionSlider_ = days;
    fullWidth(card({days, trashInfoRow()}, 14));

    startUnnamedGroup();
    auto* erase = new VLButton(Lq("history.eraseButton"), VLButton::Style::destructive, VLButton::Size::regular);
    // The guard lets a click reach eraseHistory only while the button still exists.
    erase->onClick = [this, alive = QPointer<VLButton>(erase)] {
        if (alive) eraseHistory();
    };
    eraseButton_ = erase;
    fullWidth(card({labeledRow(Lq("history.eraseDescription"), erase)}, 14));
    addBottomSpacer(16);
    rebuildRetention();
}

// Builds a 48-pixel row: a stretching info label on the left and the empty-trash button on the
// right. Both start blank or unset until refreshTrashInfo fills them.
QWidget* HistorySettingsViewController::trashInfoRow() {
    auto* row = new QWidget();
    row->setFixedHeight(48);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(12);
    auto* info = new KitLabel();
    info->setFont(VLFont::system(10.5));
    info->setColor(VLColor::textTertiary());
    trashInfoLabel_ = info;
    layout->addWidget(info, 1, Qt::AlignVCenter);
    auto* empty = new VLButton(Lq("settings.history.trash.emptyButton"), VLButton::Style::destructive, VLButton::Size::regular);
    empty->onClick = [this, alive = QPointer<VLButton>(empty)] {
        if (alive) emptyTrashTapped();
    };
    trashEmptyButton_ = empty;
    layout->addWidget(empty, 0, Qt::AlignVCenter);
    return row;
}

// Replaces the keep-history slider with a fresh one built from the stored period.
void HistorySettingsViewController::rebuildRetention() {
    if (!retentionHost_) return;
    // Old children are hidden at once and deleted later, so a slider that is still inside one of
    // its own callbacks is not destroyed under it.
    for (QWidget* child : retentionHost_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    // The old layout is deleted first, because Qt will not install a new layout on a widget that
    // still has one.
    delete retentionHost_->layout();
    auto* stack = new QVBoxLayout(retentionHost_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    QStringList labels;
    for (int i = 0; i <= 4; ++i) labels << Lq(retentionLabelKey(i));
    // Stored periods are used directly as steps 0…4, in the same order as the labels from
    // retentionLabelKey.
    retentionStep_ = static_cast<int>(HistorySettings::retentionPeriod(Defaults::standard()));
    auto* slider = new ChromaDiscreteSlider(labels, retentionStep_, Lq("history.keepHistory"));
    // Only a settled step is applied, so dragging across shorter periods never triggers a
    // confirmation or a cut.
    slider->onSettle = [this, alive = QPointer<ChromaDiscreteSlider>(slider)](int step) {
        if (alive) applyRetention(step);
    };
    retentionSlider_ = slider;
    stack->addWidget(cardOf(slider));
}

// Nothing is stored or cut until the user agreed to lose the entries that are older than
// the new period allows; cancelling puts the slider back.
void HistorySettingsViewController::applyRetention(int step) {
    // Ignores the step already in force and anything outside 0…4.
    if (step == retentionStep_ || step < 0 || step > 4) return;
    const auto period = static_cast<kit::RetentionPeriod>(step);
    // When cutoffDate returns no date, no entries are counted, so the new period is stored without
    // asking.
    const auto cutoff = kit::cutoffDate(period, now());
    std::size_t going = 0;
    if (cutoff && transcriptionHistory) {
        const kit::HistoryDate limit = kit::HistoryDate::fromTimePoint(*cutoff);
        for (const kit::TranscriptionEntry& entry : transcriptionHistory->entries())
            if (entry.timestamp < limit) ++going;
    }
    if (going > 0) {
        // Button 0 is the confirm action. Any other answer puts the slider back on the step in
        // force and leaves the defaults untouched.
        const int answer = runPaneAlert({L("history.retention.confirm.title"),
                                         formatText(L("history.retention.confirm.message"), {std::to_string(going)}),
                                         {L("history.retention.confirm.action"), L("alert.cancel")}});
        if (answer != 0) {
            if (retentionSlider_) retentionSlider_->setSelectedIndex(retentionStep_);
            return;
        }
    }
    // Reached after a confirmation, or straight away when no entry would be lost.
    retentionStep_ = step;
    Defaults::standard().setInteger(HistorySettings::retentionPeriodKey, step);
    // Entries are removed only when some were counted and confirmed; the trash summary is then
    // recomputed.
    if (cutoff && transcriptionHistory && going > 0) {
        transcriptionHistory->removeOlderThan(*cutoff);
        refreshTrashInfo();
    }
}

void HistorySettingsViewController::viewWillAppear() { refreshTrashInfo(); }

void HistorySettingsViewController::refreshTrashInfo() {
    // Does nothing before the view is built or without a history to read.
    if (!isViewLoaded() || !trashInfoLabel_ || !transcriptionHistory) return;
    const std::vector<kit::TranscriptionEntry> trashed = transcriptionHistory->deletedEntries();
    if (trashed.empty()) {
        trashInfoLabel_->setText(Lq("settings.history.trash.info.empty"));
        if (trashEmptyButton_) trashEmptyButton_->setEnabled(false);
        return;
    }
    // Adds up the audio file sizes of trashed entries. Entries without an audio URL, and files
    // whose size can't be read, add nothing: three trashed entries with files of 1 MB and 2 MB and
    // one without audio give "3 items, 3 MB".
    std::uint64_t bytes = 0;
    for (const kit::TranscriptionEntry& entry : trashed) {
        if (auto file = transcriptionHistory->audioURL(entry)) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(*file, ec);
            if (!ec) bytes += size;
        }
    }
    trashInfoLabel_->setText(
        Lq("settings.history.trash.info.items", {std::to_string(trashed.size()), kit::fileSizeText(bytes)}));
    if (trashEmptyButton_) trashEmptyButton_->setEnabled(true);
}

void HistorySettingsViewController::emptyTrashTapped() {
    if (!transcriptionHistory) return;
    // The count is read again here, so an emptied trash shows no alert at all.
    const std::size_t count = transcriptionHistory->deletedEntries().size();
    if (count == 0) return;
    const int answer = runPaneAlert({L("history.trash.empty.confirm.title"),
                                     formatText(L("history.trash.empty.confirm.message"), {std::to_string(count)}),
                                     {L("history.trash.empty.confirm.action"), L("alert.cancel")}});
    // Only button 0 empties the trash.
    if (answer != 0) return;
    transcriptionHistory->emptyTrash();
    refreshTrashInfo();
}

void HistorySettingsViewController::eraseHistory() {
    // The confirmation is shown even without a history; then nothing is cleared.
    const int answer = runPaneAlert(
        {L("history.eraseConfirm.title"), L("history.eraseConfirm.message"), {L("history.eraseButton"), L("alert.cancel")}});
    if (answer != 0 || !transcriptionHistory) return;
    transcriptionHistory->clear();
    refreshTrashInfo();
}

}  // namespace zeduv
