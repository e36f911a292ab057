/*
 * Test fixture that builds a replacements section view inside a resizable scroll area, with a line
 * edit below it as another focus target, over a rules store kept in a temporary folder. SetUp
 * starts the application and creates the store. Tests add rules with addRules and then call show.
 * show must run before rows, row, focus or clickRow, because those use section and window.
 */
#pragma once
// A rules section in a scrolling window over a store in a temp folder.
#include "Zeduv/Text/ReplacementListView.h"
#include "Zeduv/Text/ReplacementRowView.h"
#include "Zeduv/Lexicon/Replacements.h"
#include "Zeduv/Text/ReplacementsSectionView.h"
#include "VocabularyTestSupport.h"

#include <QScrollArea>

namespace vocabtest {

class SectionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The application has to exist before any widget is made. The store lives in the fixture's
        // own temp folder, so each test starts with no rules.
        setUpApp();
        store = std::make_shared<zeduv::Replacements>(folder.path);
    }

    void addRules(int n) {
        // Rules are numbered from 0 in store order, so addRules(3) gives heard 0 to heard 2 with
        // write texts Write 0 to Write 2.
        for (int i = 0; i < n; ++i) store->add("heard " + std::to_string(i), "Write " + std::to_string(i));
    }

    // Builds the section (with the store unless told otherwise) in a window of `height`.
    zeduv::ReplacementsSectionView& show(bool withStore = true, int height = 600) {
        // Replacing window deletes any earlier window and the widgets it owns through its layout,
        // so a test can call show more than once.
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        section = new zeduv::ReplacementsSectionView;
        scroll->setWidget(section);
        layout->addWidget(scroll);
        elsewhere = new QLineEdit;
        layout->addWidget(elsewhere);
        // With withStore false the section never gets a store, so list() stays null and rows()
        // returns an empty vector.
        if (withStore) section->setReplacements(store);
        window->resize(520, height);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        (void)QTest::qWaitForWindowActive(window.get());
        settle();
        return *section;
    }

    std::vector<zeduv::ReplacementRowView*> rows() const {
        return section->list() ? section->list()->rows() : std::vector<zeduv::ReplacementRowView*>{};
    }
    // at throws for an index past the end, so a missing row fails the test instead of reading past
    // the vector.
    zeduv::ReplacementRowView* row(int i) const { return rows().at(static_cast<std::size_t>(i)); }
    QWidget* focus() const { return window->focusWidget(); }

    // Clicks a row where its write text is.
    void clickRow(zeduv::ReplacementRowView* r) {
        QTest::mouseClick(r, Qt::LeftButton, {}, r->writeLabel->geometry().center());
        // settle runs the work the click posts, such as opening an editor or moving focus, before
        // the test checks the result.
        settle();
    }

    TempFolder folder;
    std::shared_ptr<zeduv::Replacements> store;
    std::unique_ptr<QWidget> window;
    QScrollArea* scroll = nullptr;
    zeduv::ReplacementsSectionView* section = nullptr;
    QLineEdit* elsewhere = nullptr;
};

}  // namespace vocabtest
