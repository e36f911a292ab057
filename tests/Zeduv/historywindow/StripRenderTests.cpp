#include "StripFixture.h"

#include "Zeduv/History/FolderChipView.h"
#include "Zeduv/History/HistoryDragTypes.h"
#include "support/RenderPng.h"

#include <QMimeData>

using namespace striptest;

namespace {
const char* const samples[][2] = {
    {"Let's meet on Thursday at ten to go over the launch plan and the budget.",
     "lets meet on thursday at ten to go over the launch plan and budget"},
    {"Remind me to call the dentist tomorrow morning.", nullptr},
    {"The quarterly numbers look strong, but churn in the small-business tier is up two points.",
     "the quarterly numbers look strong but churn in the small business tier is up two points"},
    {"Pick up oat milk, coffee beans and a birthday card for Sam.", nullptr},
    {"Draft: thanks for the quick turnaround on the contract review.", nullptr},
};
}  // namespace

class StripRender : public StripTest {
protected:
    void fill() {
        const kit::Folder work = history->createFolder("Work", 263);
        history->createFolder("Personal", 152);
        history->createFolder("Ideas", -2);
        for (const auto& s : samples) add(s[0], s[1] ? std::optional<std::string>(s[1]) : std::nullopt);
        history->moveEntry(history->allEntries()[0].id, work.id);
        history->moveEntry(history->allEntries()[2].id, work.id);
    }
    void render(const std::string& name) {
        QWidget* w = controller->window();
        w->resize(1232, 326);
        testsupport::renderPng(*w, "historywindow", name);
    }
};

TEST_F(StripRender, Strips) {
    fill();
    make();
    controller->selectCard(1);
    render("strip-folders");

    history->softDelete(history->allEntries()[3].id);
    history->softDelete(history->allEntries()[3].id);
    controller->trashChipClicked();
    render("strip-trash");
    controller->trashChipClicked();

    controller->searchField()->textField->setText("zebra crossing");
    controller->searchChanged();
    render("strip-no-results");
}

TEST_F(StripRender, FirstRunAndFolderBarDrag) {
    make();
    render("strip-first-run");

    controller.reset();
    fill();
    make();
    auto card = controller->cardDragData(0);
    controller->validateFolderBarDrop(card.get(), 2, 2, true);
    auto chip = controller->folderDragData(1);
    controller->folderDragBegan(1);
    controller->validateFolderBarDrop(chip.get(), std::nullopt, 4, true);
    driver.advance(300);
    render("folder-bar-drag");
    controller->dragEnded(true);
    controller->dragEnded(false);
}
