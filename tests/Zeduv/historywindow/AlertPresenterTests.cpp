// The strip's confirmations as real message boxes: window-modal on the strip, the buttons'
// answers in order from 1000, the first the default, Cancel on Escape, and the name field.
#include "Zeduv/Foundation/L.h"
#include "Zeduv/History/AlertPresenter.h"
#include "support/QtApp.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using zeduv::AlertRequest;

namespace {

class MessageBoxAlerts : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::offscreenApp();
        strip = std::make_unique<QWidget>();
        strip->resize(900, 300);
        strip->show();
    }

    // Presents the request and returns its box.
    QMessageBox* present(const AlertRequest& request) {
        alerts.present(strip.get(), request, [this](int response, const std::string& text) {
            answers.push_back({response, text});
        });
        QMessageBox* box = nullptr;
        for (auto* b : strip->findChildren<QMessageBox*>())
            if (b->isVisible()) box = b;
        return box;
    }
    static QAbstractButton* button(QMessageBox* box, const std::string& title) {
        for (auto* b : box->buttons())
            if (b->text().toStdString() == title) return b;
        return nullptr;
    }
    // Lets the closed box go.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::unique_ptr<QWidget> strip;
    zeduv::MessageBoxAlertPresenter alerts;
    std::vector<std::pair<int, std::string>> answers;
};

}  // namespace

TEST_F(MessageBoxAlerts, ButtonsAnswerInOrderAndTheFirstIsTheDefault) {
    const std::string cancel = zeduv::L("alert.cancel");
    const AlertRequest request{AlertRequest::Style::warning, "Delete folder?", "It holds 3 entries.",
                               {"Move", "Trash", cancel}, std::nullopt};
    for (int i = 0; i < 3; ++i) {
        QMessageBox* box = present(request);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), strip.get());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(alerts.isPresenting(strip.get()));
        EXPECT_EQ(box->defaultButton(), button(box, "Move"));
        EXPECT_EQ(box->findChild<QLineEdit*>(), nullptr);
        button(box, request.buttons[std::size_t(i)])->click();
        settle();
        EXPECT_FALSE(alerts.isPresenting(strip.get()));
    }
    EXPECT_EQ(answers, (std::vector<std::pair<int, std::string>>{{1000, ""}, {1001, ""}, {1002, ""}}));

    // Return takes the default, Escape the Cancel button wherever it stands.
    answers.clear();
    QTest::keyClick(present(request), Qt::Key_Return);
    settle();
    QTest::keyClick(present(request), Qt::Key_Escape);
    settle();
    EXPECT_EQ(answers, (std::vector<std::pair<int, std::string>>{{1000, ""}, {1002, ""}}));
}

TEST_F(MessageBoxAlerts, TheFieldsTextReachesTheCompletion) {
    AlertRequest request{AlertRequest::Style::informational, "Rename folder", "", {"Rename", zeduv::L("alert.cancel")},
                         AlertRequest::Field{"Folder name", "Work", true}};
    QMessageBox* box = present(request);
    ASSERT_NE(box, nullptr);
    auto* field = box->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->size(), QSize(240, 24));
    EXPECT_EQ(field->text(), "Work");
    EXPECT_EQ(field->selectedText(), "Work");
    EXPECT_EQ(field->placeholderText(), "Folder name");
    EXPECT_TRUE(field->isVisible());
    // A question for a name: no warning sign, the texts at a readable width, the field under
    // them and above the buttons.
    box->adjustSize();
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    auto* title = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(title, nullptr);
    EXPECT_GE(title->width(), zeduv::fieldBoxTextWidth);
    const QRect fieldAt(field->mapTo(box, QPoint(0, 0)), field->size());
    EXPECT_GT(fieldAt.top(), title->mapTo(box, QPoint(0, title->height())).y() - 1);
    for (QAbstractButton* b : box->buttons()) {
        if (b->isVisible()) {
            EXPECT_GT(b->mapTo(box, QPoint(0, 0)).y(), fieldAt.bottom()) << b->text().toStdString();
        }
    }
    QTest::keyClicks(field, "Ideas");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    // Escape answers Cancel, with the field's text as it stands.
    QTest::keyClick(present(request), Qt::Key_Escape);
    settle();
    EXPECT_EQ(answers, (std::vector<std::pair<int, std::string>>{{1000, "Ideas"}, {1001, "Work"}}));
}
