/*
 * Ties the platform main dispatch queue to Qt's event loop. install makes the GUI thread the
 * queue's thread and gives the queue a waker. The waker posts to the application object, and on
 * the GUI thread it drains the queue at once or after the requested delay.
 */
#include "Zeduv/Foundation/QtMainQueue.h"

#include "platform/core/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace zeduv::QtMainQueue {

void install() {
    auto& queue = platform::core::Dispatch::main();
    queue.adoptCurrentThread();
    queue.setWaker([](platform::core::Milliseconds delay) {
        QCoreApplication* app = QCoreApplication::instance();
        // A wake that arrives before the QApplication exists, or after it is gone, is dropped.
        if (!app) return;
        // Hop to the GUI thread first; timers must be started there.
        QMetaObject::invokeMethod(
            app,
            [delay] {
                // A zero or negative delay drains on the next pass of the event loop, with no
                // timer.
                if (delay.count() <= 0) {
                    platform::core::Dispatch::main().drain();
                    return;
                }
                QTimer::singleShot(static_cast<int>(delay.count()), QCoreApplication::instance(),
                                   [] { platform::core::Dispatch::main().drain(); });
            },
            Qt::QueuedConnection);
    });
    // Drains once now, so any work queued before the waker was set runs at once.
    queue.drain();
}

}  // namespace zeduv::QtMainQueue
