#pragma once
// The History section: whether recordings are kept, how many entries and how long the
// history keeps, after how many days the trash empties itself, the trash's contents with a
// button to empty it, and erasing the whole history. A shorter keep-history period is cut
// once the slider comes to rest, after the user confirmed how many entries go.
#include "Zeduv/Interface/ChromaPaneViewController.h"
#include "Zeduv/History/ChromaDiscreteSlider.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLToggle.h"
#include "Zeduv/Contracts/SettingsPaneAppearing.h"
#include "kit/HistoryDate.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kit {
class TranscriptionHistory;
}

namespace zeduv {

class ChromaDiscreteSlider;
class KitLabel;
class VLButton;
class VLToggle;

class HistorySettingsViewController : public ChromaPaneViewController, public SettingsPaneAppearing {
public:
    HistorySettingsViewController();

    std::shared_ptr<kit::TranscriptionHistory> transcriptionHistory;
    // The current moment for the retention cut-off (tests fix it).
    std::function<kit::HistoryDate::TimePoint()> now;

    QString paneTitle() const override;
    QString paneSubtitle() const override;
    void buildContent() override;
    void viewWillAppear() override;

    static const std::vector<std::int64_t>& maxEntryValues();     // 50 ... 1000, 0 (no limit)
    static const std::vector<std::int64_t>& trashRetentionValues();  // 7, 14, 30, 60, 0 (never)
    // The slider step of a stored value: its place among the values offered, else the
    // fall-back step.
    static int maxEntriesStep(std::int64_t stored);
    static int trashRetentionStep(std::int64_t stored);

    VLToggle* saveAudioToggle() const { return saveAudioToggle_; }
    ChromaDiscreteSlider* maxEntriesSlider() const { return maxEntriesSlider_; }
    ChromaDiscreteSlider* retentionSlider() const { return retentionSlider_; }
    ChromaDiscreteSlider* trashRetentionSlider() const { return trashRetentionSlider_; }
    KitLabel* trashInfoLabel() const { return trashInfoLabel_; }
    VLButton* trashEmptyButton() const { return trashEmptyButton_; }
    VLButton* eraseButton() const { return eraseButton_; }

    void refreshTrashInfo();
    void emptyTrashTapped();
    void eraseHistory();
    void rebuildRetention();
    // The keep-history slider came to rest on a step.
    void applyRetention(int step);

private:
    QWidget* trashInfoRow();

    QPointer<QWidget> retentionHost_;
    QPointer<VLToggle> saveAudioToggle_;
    QPointer<ChromaDiscreteSlider> maxEntriesSlider_;
    QPointer<ChromaDiscreteSlider> retentionSlider_;
    QPointer<ChromaDiscreteSlider> trashRetentionSlider_;
    QPointer<KitLabel> trashInfoLabel_;
    QPointer<VLButton> trashEmptyButton_;
    QPointer<VLButton> eraseButton_;
    // The keep-history step in force (stored and applied).
    int retentionStep_ = 4;  // forever
};

}  // namespace zeduv
