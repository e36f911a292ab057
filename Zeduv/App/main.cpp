// Process entry: a tray application with the dark appearance; ZEDUV_RENDER runs the
// design-review renderer, ZEDUV_SELFTEST the resource self test, otherwise the app.
#include "Zeduv/App/App.h"
#include "Zeduv/App/AppMainMenu.h"
#include "Zeduv/Foundation/AppResources.h"
#include "Zeduv/Foundation/DarkAppearance.h"
#include "Zeduv/Foundation/QtMainQueue.h"
#include "Zeduv/App/ProcessSignals.h"
#include "Zeduv/Foundation/QtConsoleMessages.h"
#include "Zeduv/App/SingleInstance.h"
#include "Zeduv/Audio/AudioDucker.h"
#include "Zeduv/DesignReview/DesignQAConsole.h"
#include "Zeduv/DesignReview/DesignQARenderer.h"
#include "platform/audio/OutputVolume.h"
#include "platform/core/Logging.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {
QApplication* app = nullptr;
zeduv::App* appDelegate = nullptr;
}  // namespace

int main(int argc, char** argv) {
    // A second copy finds the first before it opens anything of the user's.
    const bool developerMode = std::getenv("ZEDUV_RENDER") || std::getenv("ZEDUV_SELFTEST");
    std::optional<zeduv::SingleInstance> instance;
    if (!developerMode) {
        instance.emplace();
        if (instance->outcome() == zeduv::SingleInstance::Outcome::runningAlready) {
            platform::core::Log::event(platform::core::Emoji::info, "Zeduv is already running");
            return 0;
        }
    }

    // A design-review run keeps standard output for its own lines from the start: what Qt
    // says while the application is made goes to standard error too.
    std::optional<zeduv::DesignQAConsole::Scope> renderConsole;
    if (std::getenv("ZEDUV_RENDER")) renderConsole.emplace();

    zeduv::QtConsoleMessages::install();
    // Qt's own event dispatcher, not GLib's: libraries that attach sources to GLib's default
    // context (libatspi does for its application connections) are then never dispatched
    // from our main thread. GLib work of ours runs on threads with contexts of their own.
    ::setenv("QT_NO_GLIB", "1", 0);
    QApplication application(argc, argv);
    app = &application;
    QApplication::setApplicationName("Zeduv");
    QApplication::setOrganizationName("Zeduv");
    // No main window: the tray icon is the application's face, and closing the last
    // window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    zeduv::DarkAppearance::apply(application);
    zeduv::AppMainMenu::install(application);
    zeduv::QtMainQueue::install();

    if (const char* target = std::getenv("ZEDUV_RENDER")) return zeduv::DesignQARenderer::run(target) ? 0 : 1;
    if (std::getenv("ZEDUV_SELFTEST")) return zeduv::AppResources::runSelfTest() ? 0 : 1;

    // The delegate goes before the application: its windows and their steps must be taken
    // down while Qt still has them, not after QApplication has deleted every top-level widget.
    auto delegate = std::make_unique<zeduv::App>();
    appDelegate = delegate.get();
    zeduv::ProcessSignals::quitOnTermination(application, [] {
        // The main thread did not answer the first signal: other audio comes back from here.
        if (auto held = zeduv::AudioDucker::heldVolumeOfProcess())
            if (auto volume = platform::audio::makeSystemOutputVolume()) volume->write(*held);
    });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, appDelegate,
                     [] { appDelegate->applicationWillTerminate(); });
    QTimer::singleShot(0, appDelegate, [] { appDelegate->applicationDidFinishLaunching(); });
    const int status = QApplication::exec();
    delegate.reset();
    appDelegate = nullptr;
    return status;
}
