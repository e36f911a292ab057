#pragma once
// The one QApplication of a test process. Widget tests run offscreen; tests on a real X
// display (under a DesktopSession) ask for xcb, which works when they run in a process of
// their own, as CTest runs every test.
#include <QApplication>
#include <QByteArray>

#include <cstdlib>

namespace testsupport {

inline QApplication* makeQtApp(const char* platform) {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
    ::setenv("QT_QPA_PLATFORM", platform, 1);
    static int argc = 1;
    static char name[] = "zeduv-tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);  // lives until the process ends
}

inline QApplication& offscreenApp() {
    const char* p = std::getenv("QT_QPA_PLATFORM");
    return *makeQtApp(p && *p ? p : "offscreen");
}

// nullptr when the process already runs another platform.
inline QApplication* xcbApp() {
    QApplication* app = makeQtApp("xcb");
    return QGuiApplication::platformName() == QLatin1String("xcb") ? app : nullptr;
}

}  // namespace testsupport
