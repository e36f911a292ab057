// The Vocabulary pane on a real X display: Xvfb with openbox, keys and clicks from xdotool
// (XTest), and the desktop tests' client as another application that takes the keyboard.
// Each test runs in a process of its own (as CTest runs them) and is skipped when the
// desktop cannot start.
#include "Zeduv/Foundation/QtMainQueue.h"
#include "Zeduv/Interface/ChromaSurfaceView.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLPillField.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Text/ReplacementRowView.h"
#include "Zeduv/Lexicon/Replacements.h"
#include "Zeduv/Text/ReplacementsSectionView.h"
#include "Zeduv/Lexicon/Vocabulary.h"
#include "Zeduv/Text/VocabularyPaneBinding.h"
#include "Zeduv/Text/VocabularySettingsViewController.h"
#include "platform/core/Dispatch.h"
#include "support/QtApp.h"

#include <QScrollArea>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <utility>

// Xlib's macros clash with Qt's and GoogleTest's headers: X11 comes after them.
#include "support/DesktopTest.h"

using namespace zeduv;
using namespace std::chrono_literals;
using testsupport::DesktopSession;

namespace {

class DesktopPane : public testsupport::DesktopTest {
protected:
    bool start() {
        if (!startDesktop()) return false;
        QtMainQueue::install();
        VLFont::registerFonts();
        std::random_device rd;
        folder = std::filesystem::temp_directory_path() / ("zeduv-vocab-x11-" + std::to_string(rd()));
        std::filesystem::create_directories(folder);
        vocabulary = std::make_shared<Vocabulary>(folder);
        replacements = std::make_shared<Replacements>(folder);
        return true;
    }
    void TearDown() override {
        DesktopSession::end(client);
        paneOwner.reset();
        DesktopTest::TearDown();
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }

    bool click(QPoint global) { return xdotoolClick(global); }

    // The pane in a window of its own, given both stores as the settings window does.
    bool showPane() {
        const SettingsPaneBinding binding = vocabularyPaneBinding();
        paneOwner = binding.make();
        pane = dynamic_cast<VocabularySettingsViewController*>(paneOwner.get());
        SettingsServices services;
        services.vocabulary = vocabulary;
        services.replacements = replacements;
        binding.inject(*pane, services);
        QWidget* view = pane->view();
        view->setGeometry(100, 60, 560, 760);
        view->show();
        if (!pumpUntil([&] { return view->windowHandle() && view->windowHandle()->isExposed(); })) return false;
        pump(200ms);  // the window manager places the window
        return true;
    }

    std::filesystem::path folder;
    std::shared_ptr<Vocabulary> vocabulary;
    std::shared_ptr<Replacements> replacements;
    std::unique_ptr<ChromaPaneViewController> paneOwner;
    VocabularySettingsViewController* pane = nullptr;
    DesktopSession::Child client;
};

TEST_F(DesktopPane, TypingAWordAndReturnAddsIt) {
    if (!start()) GTEST_SKIP() << skipReason;
    ASSERT_TRUE(showPane());
    VLPillField* field = pane->addTextField();
    ASSERT_TRUE(click(field->mapToGlobal(QPoint(20, field->height() / 2))));
    ASSERT_TRUE(pumpUntil([&] { return pane->view()->isActiveWindow() && field->textField->hasFocus(); }));
    ASSERT_TRUE(xdotool({"type", "--delay", "15", "Ostrel"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(pumpUntil([&] { return !vocabulary->words().empty(); }));
    EXPECT_EQ(vocabulary->words(), std::vector<std::string>{"Ostrel"});
    EXPECT_TRUE(field->textField->text().isEmpty());
}

TEST_F(DesktopPane, AnOpenRuleEditorSurvivesAnotherApplicationAndCommitsOnABackgroundClick) {
    if (!start()) GTEST_SKIP() << skipReason;
    replacements->add("teh", "the");
    ASSERT_TRUE(showPane());
    ReplacementsSectionView* section = pane->replacementsSection();
    ASSERT_NE(section->list(), nullptr);
    ReplacementRowView* row = section->list()->rows().at(0);
    ASSERT_TRUE(click(row->mapToGlobal(row->writeLabel->geometry().center())));
    ASSERT_TRUE(pumpUntil([&] { return row->isEditing() && row->editor() && row->editor()->isFocused(); }));
    ASSERT_TRUE(xdotool({"key", "End"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "15", "ir"}));  // heard side: "tehir"
    ASSERT_TRUE(pumpUntil([&] { return row->editor()->heardField->text() == "tehir"; }))
        << row->editor()->heardField->text().toStdString();

    // Another application takes the keyboard: the editor stays open, nothing is saved.
    client = session->spawn({ZEDUV_DESKTOP_TEST_CLIENT}, {"QT_QPA_PLATFORM=xcb"}, true);
    ASSERT_GT(client.pid, 0);
    auto ready = DesktopSession::readLine(client.out, 10000ms);
    ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << "the test client did not start";
    const std::string line = "focus editor\n";
    ASSERT_EQ(::write(client.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ASSERT_TRUE(pumpUntil([&] { return !pane->view()->isActiveWindow(); }));
    pumpUntil([] { return false; }, 300ms);
    EXPECT_TRUE(row->isEditing());
    EXPECT_EQ(replacements->rules().at(0).heard, "teh");

    // Back in the pane, a click on its background ends the edit, which is saved.
    ASSERT_TRUE(click(pane->view()->mapToGlobal(QPoint(pane->view()->width() - 30, pane->view()->height() - 30))));
    ASSERT_TRUE(pumpUntil([&] { return replacements->rules().at(0).heard == "tehir"; }))
        << replacements->rules().at(0).heard;
    ASSERT_NE(section->list(), nullptr);
    EXPECT_FALSE(section->list()->rows().at(0)->isEditing());
}

}  // namespace
