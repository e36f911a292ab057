/*
 * Minimal delegate: once launched it logs a success event with the short version, and its
 * termination hook does nothing.
 */
#include "Zeduv/App.h"

#include "Zeduv/AppVersion.h"
#include "platform/core/Logging.h"

namespace zeduv {

App::App(QObject* parent) : QObject(parent) {}

void App::applicationDidFinishLaunching() {
    platform::core::Log::event(platform::core::Emoji::success, "Zeduv " + AppVersion::shortVersion() + " launched");
}

void App::applicationWillTerminate() {}

}  // namespace zeduv
