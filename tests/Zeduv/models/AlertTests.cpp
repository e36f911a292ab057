#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Models/CloudKeyAlert.h"
#include "Zeduv/Models/CloudKeyCard.h"
#include "Zeduv/Models/CloudKeyPage.h"
#include "Zeduv/Models/CloudKeyPanel.h"

#include "ModelsTestSupport.h"
#include "support/RenderPng.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zeduv;
using modeltests::Lq;
using Reason = CloudKeyAlert::Reason;

namespace {

class Alerts : public ::testing::Test {
protected:
    void SetUp() override {
        modeltests::setUpWidgets();
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
    }
    void TearDown() override {
        setModalCardShownHook(nullptr);
        CloudKeyPage::setOpener(nullptr);
    }
    // Presents the alert and runs `act` on the shown panel from the event loop.
    void present(Reason reason, std::function<void(CloudKeyPanel&)> act) {
        setModalCardShownHook([act](CloudKeyPanel& panel) {
            QPointer<CloudKeyPanel> p(&panel);
            QTimer::singleShot(0, [p, act] {
                if (p) act(*p);
            });
        });
        CloudKeyAlert::presentPanel(reason);
    }
};

CloudKeyCard* cardOf(CloudKeyPanel& panel) { return dynamic_cast<CloudKeyCard*>(panel.card()); }

}  // namespace

TEST_F(Alerts, LimitHasOneButtonAcrossTheRow) {
    bool looked = false;
    present(Reason::limit, [&](CloudKeyPanel& panel) {
        auto* card = cardOf(panel);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->secondaryButton(), nullptr);
        EXPECT_EQ(card->primaryButton()->title(), Lq("cloudKey.alert.ok"));
        EXPECT_EQ(card->primaryButton()->width(), CloudKeyCard::width - 40);
        EXPECT_EQ(card->titleLabel()->text(), Lq("cloudKey.alert.limit.title"));
        EXPECT_EQ(panel.size(), card->size() + QSize(2 * 56, 2 * 56));
        EXPECT_EQ(card->geometry().topLeft(), QPoint(56, 56));
        testsupport::renderPng(panel, "models", "alert-limit");
        looked = true;
        QTest::keyClick(&panel, Qt::Key_Return);
    });
    EXPECT_TRUE(looked);
}

TEST_F(Alerts, RejectedHasTwoEqualButtonsAndOpensTheKeyPage) {
    std::vector<QUrl> opened;
    CloudKeyPage::setOpener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    bool looked = false;
    present(Reason::rejected, [&](CloudKeyPanel& panel) {
        auto* card = cardOf(panel);
        ASSERT_NE(card->secondaryButton(), nullptr);
        EXPECT_EQ(card->secondaryButton()->title(), Lq("cloudKey.alert.openConsole"));
        EXPECT_LT(card->secondaryButton()->x(), card->primaryButton()->x()) << "the secondary button on the left";
        EXPECT_EQ(card->secondaryButton()->width(), card->primaryButton()->width());
        EXPECT_EQ(panel.size(), card->size() + QSize(112, 112));
        testsupport::renderPng(panel, "models", "alert-rejected");
        looked = true;
        QTest::mouseClick(card->secondaryButton(), Qt::LeftButton, {}, card->secondaryButton()->rect().center());
    });
    EXPECT_TRUE(looked);
    ASSERT_EQ(opened.size(), 1u) << "one click opens the page and closes the alert";
    EXPECT_EQ(opened[0].path(), "/keys");
}

TEST_F(Alerts, ReturnEnterAndEscapeCloseOtherKeysDoNot) {
    std::vector<QUrl> opened;
    CloudKeyPage::setOpener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Escape, {}}};
    for (const auto& c : cases) {
        for (Reason reason : {Reason::rejected, Reason::limit}) {
            bool stillOpenAfterA = false;
            present(reason, [&](CloudKeyPanel& panel) {
                QTest::keyClick(&panel, Qt::Key_A);
                stillOpenAfterA = panel.isVisible();
                QTest::keyClick(&panel, c.key, c.modifiers);
            });
            EXPECT_TRUE(stillOpenAfterA);
        }
    }
    EXPECT_TRUE(opened.empty()) << "Return never opens the key page";
}

TEST_F(Alerts, TheModalRunLeavesNoContentBehind) {
    CloudKeyPanel* seen = nullptr;
    present(Reason::limit, [&](CloudKeyPanel& panel) {
        seen = &panel;
        ASSERT_TRUE(panel.onDefault);
        panel.onCancel();
    });
    EXPECT_NE(seen, nullptr);
}

TEST_F(Alerts, OtherWindowsTakeNoInputWhileTheCallerWaits) {
    QWidget settings;
    settings.resize(200, 120);
    settings.show();
    bool looked = false;
    present(Reason::limit, [&](CloudKeyPanel& panel) {
        EXPECT_EQ(panel.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(QApplication::activeModalWidget(), &panel);
        looked = true;
        QTest::keyClick(&panel, Qt::Key_Return);
    });
    EXPECT_TRUE(looked);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
