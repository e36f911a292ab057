#pragma once
// Shared pieces of the vocabulary pane's tests: a window to put views in, stores in a temp
// folder, key presses and the colour of a token in the window's appearance.
#include "Zeduv/Foundation/QtMainQueue.h"
#include "Zeduv/Interface/DynamicColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vocabtest {

inline void setUpApp() {
    testsupport::offscreenApp();
    zeduv::VLFont::registerFonts();
    // Store notifications arrive through the main queue, as in the application.
    static const bool queued = [] {
        zeduv::QtMainQueue::install();
        return true;
    }();
    (void)queued;
}

// A window holding `view` over an extra line edit (somewhere else to put the focus).
struct Window {
    QWidget window;
    QLineEdit* elsewhere = nullptr;
    explicit Window(QWidget* view, QSize size = {480, 120}) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        elsewhere = new QLineEdit;
        layout->addWidget(elsewhere);
        window.resize(size);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
        QApplication::processEvents();
    }
};

// Runs the posted deferred work (focus checks, deleteLater, notifications).
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline void key(QWidget* target, Qt::Key k) { QTest::keyClick(target, k); }

// A fresh folder under the temp directory, removed at the end.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("zeduv-vocab-" + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // Later writes into the folder fail: it is replaced by a plain file (permissions alone
    // do not stop a test that runs as root).
    void breakWrites() {
        std::filesystem::remove_all(path);
        std::ofstream(path) << "x";
    }
};

inline QColor inDark(const zeduv::DynamicColor& c) { return c.dark(); }

}  // namespace vocabtest
