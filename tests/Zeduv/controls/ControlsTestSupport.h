#pragma once
// Shared set-up of the control tests: the offscreen application, motion switched on (or off)
// through the developer switch, and a shown window to hold a control.
#include "support/QtApp.h"

#include <QByteArray>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace controlstest {

// Reduce Motion as the test needs it, put back afterwards.
class MotionScope {
public:
    explicit MotionScope(bool reduce) : saved_(qgetenv("ZEDUV_REDUCE_MOTION")), had_(qEnvironmentVariableIsSet("ZEDUV_REDUCE_MOTION")) {
        qputenv("ZEDUV_REDUCE_MOTION", reduce ? "1" : "0");
    }
    ~MotionScope() {
        if (had_) qputenv("ZEDUV_REDUCE_MOTION", saved_);
        else qunsetenv("ZEDUV_REDUCE_MOTION");
    }

private:
    QByteArray saved_;
    bool had_;
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::offscreenApp(); }

    // A shown top-level window that holds the control at (10, 10) at its own size.
    template <typename T>
    T* place(T* control, QSize size = {}) {
        window_ = std::make_unique<QWidget>();
        window_->resize(400, 200);
        control->setParent(window_.get());
        control->move(10, 10);
        control->resize(size.isEmpty() ? control->sizeHint() : size);
        // Something else holds the keyboard focus at first.
        auto* elsewhere = new QWidget(window_.get());
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        elsewhere->setGeometry(390, 190, 4, 4);
        window_->show();
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        elsewhere->setFocus();
        return control;
    }
    QWidget* window() const { return window_.get(); }

    MotionScope motion_{false};
    std::unique_ptr<QWidget> window_;
};

}  // namespace controlstest
