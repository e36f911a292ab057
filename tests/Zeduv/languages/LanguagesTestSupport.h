#pragma once
// Shared pieces of the language view tests: the Qt application, test time, a language store
// over in-memory defaults with its own notification centre, mouse helpers and a backdrop
// for renders.
#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "kit/TranscriptionLanguageStore.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Notifications.h"
#include "support/AnimationDriver.h"
#include "support/QtApp.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace langtest {

using zeduv::Lq;
using zeduv::qs;

class ViewTest : public ::testing::Test {
protected:
    // Before any view member of a fixture is made.
    ViewTest() {
        testsupport::offscreenApp();
        zeduv::VLFont::registerFonts();
        ::setenv("ZEDUV_REDUCE_MOTION", "0", 1);
        driver = std::make_unique<testsupport::AnimationDriver>();
    }
    void TearDown() override {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        driver.reset();
        ::setenv("ZEDUV_REDUCE_MOTION", "0", 1);
    }
    std::unique_ptr<testsupport::AnimationDriver> driver;
};

// A store of its own: in-memory defaults, a private centre, a fixed system language.
struct StoreFixture {
    std::unique_ptr<platform::core::Defaults> defaults = platform::core::Defaults::inMemory();
    platform::core::NotificationCenter center;
    std::optional<std::string> systemLanguage = "fr";
    kit::TranscriptionLanguageStore store{*defaults, center, [this] { return systemLanguage; }};

    void favorites(std::vector<std::string> codes) { defaults->set(kit::TranscriptionLanguageStore::favoritesKey, codes); }
    void selected(std::string code) { defaults->setString(kit::TranscriptionLanguageStore::languageKey, code); }
    // Delivers the queued notifications.
    static void deliver() {
        platform::core::Dispatch::main().drain();
        QApplication::processEvents();
    }
};

inline void sendMouse(QWidget* w, QEvent::Type type, QPointF local, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent e(type, local, w->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void click(QWidget* w, QPointF local) {
    sendMouse(w, QEvent::MouseButtonPress, local);
    sendMouse(w, QEvent::MouseButtonRelease, local, Qt::NoButton);
}
inline void click(QWidget* w) { click(w, QRectF(w->rect()).center()); }
inline void enter(QWidget* w) {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &e);
}
inline void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

inline QAccessibleInterface* accessible(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }
inline void accessiblePress(QWidget* w) {
    QAccessibleInterface* a = accessible(w);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Kit views have no meta-object of their own: findChildren would match every widget.
template <typename T>
std::vector<T*> kids(QWidget* w) {
    std::vector<T*> out;
    for (QWidget* c : w->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
}

// A plain surface behind a view for renders, with a margin round it.
class Backdrop : public QWidget {
public:
    explicit Backdrop(QColor color = zeduv::hexColor("#15122e"), int margin = 16) : color_(color) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->setSpacing(8);
    }
    void add(QWidget* w) { static_cast<QVBoxLayout*>(layout())->addWidget(w); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), color_);
    }

private:
    QColor color_;
};

}  // namespace langtest
