// kit's history headers first: Qt defines `forever`, a case name of the retention period.
#include "kit/FileSizeText.h"
#include "kit/HistorySettings.h"
#include "kit/TranscriptionHistory.h"

#include "SettingsTestSupport.h"
#include "Zeduv/History/ChromaDiscreteSlider.h"
#include "Zeduv/History/HistorySettingsViewController.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLSlider.h"
#include "Zeduv/Interface/VLToggle.h"

#include <QTest>

#include <ctime>

using namespace zeduv;
using settingstest::SettingsTest;
using platform::core::DefaultsValue;
using TimePoint = kit::HistoryDate::TimePoint;

namespace {

// A local clock time.
TimePoint at(int year, int month, int day, int hour) {
    // Zero-initialised, so minutes and seconds are 0.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    // Let mktime decide whether daylight time applies on that date, so the hour is local
    // wall-clock time in either season.
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

class History : public SettingsTest {
protected:
    // A history whose entries are added at the times the test sets.
    std::shared_ptr<kit::TranscriptionHistory> makeHistory() {
        // The clock closure reads the fixture's clock at each add, so entries take whatever time
        // the test last set.
        return std::make_shared<kit::TranscriptionHistory>(homePath() / "history", defaults(), [this] { return clock; });
    }
    void addAt(kit::TranscriptionHistory& history, TimePoint when, const std::string& text) {
        // The clock is set before add, so the new entry is stamped with when.
        clock = when;
        history.add(text);
    }
    static std::vector<std::string> texts(const kit::TranscriptionHistory& history) {
        std::vector<std::string> out;
        for (const auto& e : history.entries()) out.push_back(e.text);
        // Sorting makes comparisons independent of the order entries() returns.
        std::sort(out.begin(), out.end());
        return out;
    }
    void show(HistorySettingsViewController& pane) {
        // The pane is sized and shown before viewWillAppear, so the sliders have real geometry
        // (the drag test reads trackRect); settle then runs the work that appearing queued.
        pane.view()->resize(560, 800);
        pane.view()->show();
        pane.viewWillAppear();
        settle();
    }
    // Noon on 31 March 2026, local time, unless a test moves it.
    TimePoint clock = at(2026, 3, 31, 12);
};

}  // namespace

TEST_F(History, FirstLaunchAndStoredValuesOutsideTheSteps) {
    {
        HistorySettingsViewController pane;
        show(pane);
        EXPECT_FALSE(pane.saveAudioToggle()->isOn());
        EXPECT_EQ(pane.maxEntriesSlider()->selectedIndex(), 3);
        EXPECT_EQ(pane.maxEntriesSlider()->valueBadge()->text(), "500");
        EXPECT_EQ(pane.retentionSlider()->selectedIndex(), 4);
        EXPECT_EQ(pane.trashRetentionSlider()->selectedIndex(), 2);
    }
    // Stored 7 and -1 both show the default step 4.
    for (std::int64_t stored : {7, -1}) {
        defaults().setInteger(kit::HistorySettings::retentionPeriodKey, stored);
        HistorySettingsViewController pane;
        show(pane);
        EXPECT_EQ(pane.retentionSlider()->selectedIndex(), 4) << stored;
    }
    // Values the sliders do not offer show as stored, and stay stored until a slider moves.
    defaults().setInteger(kit::HistorySettings::maxEntriesKey, 300);
    defaults().setInteger(kit::HistorySettings::trashRetentionDaysKey, 45);
    HistorySettingsViewController pane;
    show(pane);
    EXPECT_EQ(pane.maxEntriesSlider()->valueBadge()->text(), "300");
    EXPECT_EQ(pane.trashRetentionSlider()->selectedIndex(), 2);
    EXPECT_EQ(pane.trashRetentionSlider()->valueBadge()->text(), "45 days");
    EXPECT_EQ(defaults().integer(kit::HistorySettings::maxEntriesKey), 300);
    EXPECT_EQ(defaults().integer(kit::HistorySettings::trashRetentionDaysKey), 45);
    // One arrow press from the shown step writes that step's value: 45 becomes 14 days here, and
    // 300 becomes 1000 entries below.
    QTest::keyClick(pane.trashRetentionSlider()->slider(), Qt::Key_Left);
    EXPECT_EQ(defaults().integer(kit::HistorySettings::trashRetentionDaysKey), 14);
    QTest::keyClick(pane.maxEntriesSlider()->slider(), Qt::Key_Left);
    EXPECT_EQ(defaults().integer(kit::HistorySettings::maxEntriesKey), 1000);
    QTest::mouseClick(pane.saveAudioToggle(), Qt::LeftButton);
    // The toggle starts off, so one click stores true.
    EXPECT_EQ(defaults().object(kit::HistorySettings::saveAudioEnabledKey), DefaultsValue(true));
}

TEST_F(History, AShorterPeriodCutsOnlyAfterConfirmingOnceTheSliderRests) {
    auto history = makeHistory();
    addAt(*history, at(2026, 2, 20, 9), "february 20 (trashed)");
    addAt(*history, at(2026, 2, 28, 11), "february 28, 11:00");
    addAt(*history, at(2026, 2, 28, 13), "february 28, 13:00");
    // Now is 31 March 12:00, so one month back clamps to 28 February 12:00: the 11:00 entry and
    // the trashed 20 February one fall before it (the "2" in the question), and 13:00 stays.
    addAt(*history, at(2026, 3, 30, 9), "march 30");
    for (const auto& e : history->entries())
        if (e.text.starts_with("february 20")) history->softDelete(e.id);

    HistorySettingsViewController pane;
    pane.transcriptionHistory = history;
    pane.now = [] { return at(2026, 3, 31, 12); };
    show(pane);
    VLSlider* slider = pane.retentionSlider()->slider();

    // A drag from forever to month passes year without cutting: one question, at the end.
    const QRectF track = slider->trackRect();
    // Maps step 0…4 to evenly spaced points along the track, at mid-height; x(4) is the right end,
    // where the slider starts.
    const auto x = [&](int step) { return QPoint(static_cast<int>(track.x() + track.width() * step / 4.0), slider->height() / 2); };
    // The answer is a button index: 0 is the confirm action and 1 is cancel, in the order checked
    // below.
    alertAnswer = 1;  // cancel
    QTest::mousePress(slider, Qt::LeftButton, {}, x(4));
    QTest::mouseMove(slider, x(3));
    QTest::mouseMove(slider, x(2));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, x(2));
    settle();
    // Passing through step 3 during the drag raised no alert; only the step where the drag was
    // released is asked about.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, formatText(L("history.retention.confirm.message"), {"2"}));
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{L("history.retention.confirm.action"), L("alert.cancel")}));
    // Cancelled: the slider is back, nothing stored, nothing gone.
    EXPECT_EQ(pane.retentionSlider()->selectedIndex(), 4);
    // No value was written at all.
    EXPECT_FALSE(defaults().object(kit::HistorySettings::retentionPeriodKey));
    EXPECT_EQ(history->entries().size(), 4u);

    // Year: nothing is older, so nothing to ask. Month: the 28 February cut, trash included.
    alertAnswer = 0;
    // One step left of forever is year, stored as 3; no entry is older than a year, so nothing is
    // asked.
    QTest::keyClick(slider, Qt::Key_Left);
    settle();
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(defaults().integer(kit::HistorySettings::retentionPeriodKey), 3);
    QTest::keyClick(slider, Qt::Key_Left);
    settle();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(defaults().integer(kit::HistorySettings::retentionPeriodKey), 2);
    EXPECT_EQ(texts(*history), (std::vector<std::string>{"february 28, 13:00", "march 30"}));
    EXPECT_EQ(pane.trashInfoLabel()->text().toStdString(), L("settings.history.trash.info.empty"));
    // An arrow at the same step asks nothing again.
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Left);
    settle();
    EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(History, TrashInformationEmptyingAndErasing) {
    // Audio saving is on, so adds that come with samples write audio files.
    defaults().setBool(kit::HistorySettings::saveAudioEnabledKey, true);
    auto history = makeHistory();
    const std::vector<float> sound(1600, 0.1f);
    history->add("one", sound);
    history->add("two", sound);
    history->add("three");
    history->add("live");
    // The files are resized to exact sizes, so the trash total is exactly 3,000,000 bytes whatever
    // the audio encoding produced.
    std::uintmax_t sizes[] = {1'000'000, 2'000'000};
    int sized = 0;
    // The loop runs over a copy because softDelete changes entries().
    for (const auto& e : std::vector<kit::TranscriptionEntry>(history->entries())) {
        if (e.text == "live") continue;
        // audioURL is empty for "three", which was added without samples, so only two files get
        // sizes.
        if (auto file = history->audioURL(e)) std::filesystem::resize_file(*file, sizes[sized++]);
        history->softDelete(e.id);
    }
    ASSERT_EQ(sized, 2);

    HistorySettingsViewController pane;
    pane.transcriptionHistory = history;
    show(pane);
    EXPECT_EQ(pane.trashInfoLabel()->text().toStdString(),
              formatText(L("settings.history.trash.info.items"), {"3", kit::fileSizeText(3'000'000)}));
    EXPECT_TRUE(pane.trashEmptyButton()->isEnabled());

    alertAnswer = 1;  // cancel changes nothing
    pane.emptyTrashTapped();
    pane.eraseHistory();
    // entries() still lists soft-deleted items, so four means both cancelled actions left
    // everything in place.
    EXPECT_EQ(history->entries().size(), 4u);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, formatText(L("history.trash.empty.confirm.message"), {"3"}));

    alertAnswer = 0;
    pane.emptyTrashTapped();
    // Confirming removes all three trashed items and keeps "live".
    EXPECT_EQ(history->deletedEntries().size(), 0u);
    EXPECT_EQ(history->entries().size(), 1u);
    EXPECT_FALSE(pane.trashEmptyButton()->isEnabled());
    EXPECT_EQ(pane.trashInfoLabel()->text().toStdString(), L("settings.history.trash.info.empty"));
    pane.emptyTrashTapped();  // an empty trash asks nothing
    EXPECT_EQ(alerts.size(), 3u);

    // The last live entry is trashed outside the pane, and viewWillAppear is called so the pane
    // reads the trash again.
    history->softDelete(history->entries().front().id);
    pane.viewWillAppear();
    EXPECT_TRUE(pane.trashEmptyButton()->isEnabled());
    pane.eraseHistory();
    EXPECT_TRUE(history->entries().empty());
    EXPECT_FALSE(pane.trashEmptyButton()->isEnabled());  // refreshed after erasing
}
