#pragma once
// Shared pieces of the onboarding tests: a permission backend that gives every state, a
// dummy step, and the process's built resource bundle.
#include "Zeduv/Contracts/OnboardingStepViewController.h"
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Foundation/ResourceBundle.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Onboarding/PermissionBackend.h"
#include "Zeduv/Onboarding/PermissionChecker.h"
#include "platform/core/Defaults.h"
#include "support/QtApp.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace onboardingtest {

inline void prepareProcess() {
    static const bool prepared = [] {
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        ::setenv("ZEDUV_REDUCE_MOTION", "0", 1);
        zeduv::ResourceBundle::overrideForProcess(ZEDUV_BUNDLE_DIR);
        zeduv::Localization::shared().setBundle(zeduv::ResourceBundle(std::filesystem::path(ZEDUV_BUNDLE_DIR)));
        zeduv::Localization::shared().setPreferredLanguages(std::vector<std::string>{"en"});
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        testsupport::offscreenApp();
        return true;
    }();
    (void)prepared;
}

// The first member of a fixture: the process is ready before any other member is built.
struct ProcessReady {
    ProcessReady() { prepareProcess(); }
};

using zeduv::Lq;

// Answers as configured; counts what was asked of it.
class FakePermissionBackend : public zeduv::PermissionBackend {
public:
    FakePermissionBackend() { zeduv::PermissionChecker::installBackend(this); }
    ~FakePermissionBackend() override { zeduv::PermissionChecker::installBackend(nullptr); }

    int microphone = 3;
    bool trusted = true;
    // The answer to a request comes from another thread, as the platform's does.
    bool answerOnOtherThread = true;
    int micRequests = 0, prompts = 0, accessibilityPages = 0, microphonePages = 0;
    std::vector<std::string> calls;

    int microphoneAuthorization() override { return microphone; }
    bool accessibilityTrusted() override { return trusted; }
    void requestMicrophoneAccess(std::function<void(bool)> answer) override {
        ++micRequests;
        const bool granted = microphone == 3;
        if (answerOnOtherThread) std::thread([answer, granted] { answer(granted); }).join();
        else answer(granted);
    }
    void promptForAccessibility() override {
        ++prompts;
        calls.push_back("prompt");
    }
    void openAccessibilityPage() override {
        ++accessibilityPages;
        calls.push_back("accessibilityPage");
    }
    void openMicrophonePage() override {
        ++microphonePages;
        calls.push_back("microphonePage");
    }
};

// The onboarding window's surface around a step's view, for pictures: the step's view is
// lent and given back when the frame goes.
class StepFrame : public QWidget {
public:
    explicit StepFrame(QWidget* stepView, QSize size = {780, 440}) : stepView_(stepView) {
        resize(size);
        // Onboarding is dark in both pictures, as in its window.
        zeduv::Appearance::setChoice(stepView, zeduv::Appearance::Choice::dark);
        stepView->setParent(this);
        stepView->setGeometry(rect());
        stepView->show();
    }
    ~StepFrame() override {
        if (stepView_) stepView_->setParent(nullptr);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), zeduv::VLColor::surface1().dark());
    }

private:
    QPointer<QWidget> stepView_;
};

// A step that says what it is told to and counts what the host does with it.
class DummyStep : public zeduv::OnboardingStepViewController {
public:
    explicit DummyStep(QString name = {}) : name_(std::move(name)) {}
    ~DummyStep() override { delete view_.data(); }

    QWidget* view() override {
        if (!view_) {
            view_ = new QWidget;
            view_->setObjectName(name_);
        }
        return view_;
    }
    bool canContinue() const override { return allowed; }
    std::optional<QString> footerHint() const override { return hint; }
    zeduv::OnboardingFooter footer() const override { return footerValue; }
    std::optional<QString> footerCaption() const override { return caption; }
    std::optional<QString> waitingTitle() const override { return waiting; }
    void stepDidAppear() override { ++appeared; }
    void stepWillDisappear() override { ++disappeared; }

    bool allowed = true;
    std::optional<QString> hint;
    zeduv::OnboardingFooter footerValue;
    std::optional<QString> caption;
    std::optional<QString> waiting;
    int appeared = 0, disappeared = 0;

private:
    QString name_;
    QPointer<QWidget> view_;
};

}  // namespace onboardingtest
