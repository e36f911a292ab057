// A process that ends on SIGTERM the way Zeduv does: "loop" runs its event loop, "stuck"
// blocks its main thread for good once the loop runs. It prints "ready" when it waits for
// the signal, "immediate exit" from the emergency path and "quit" after a normal end.
#include "Zeduv/App/ProcessSignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool stuck = argc > 1 && std::strcmp(argv[1], "stuck") == 0;
    zeduv::ProcessSignals::quitOnTermination(app, [] {
        std::printf("immediate exit\n");
        std::fflush(stdout);
    });
    QTimer::singleShot(0, &app, [stuck] {
        std::printf("ready\n");
        std::fflush(stdout);
        while (stuck) std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    const int code = QCoreApplication::exec();
    std::printf("quit\n");
    std::fflush(stdout);
    return code;
}
