#pragma once
// The application delegate: owns the services for the life of the process.
#include <QObject>

namespace zeduv {

class App : public QObject {
    Q_OBJECT
public:
    explicit App(QObject* parent = nullptr);
    // Called once the event loop runs.
    void applicationDidFinishLaunching();
    // Called before the process ends.
    void applicationWillTerminate();
};

}  // namespace zeduv
