#pragma once
// Driving the Qt loop from a test, and talking to the desktop test client (one command a line, one answer a line) while this
// process keeps its Qt loop and main queue running, so that it can serve the clipboard
// the client reads from.
#include "platform/core/Dispatch.h"
#include "support/DesktopSession.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace testsupport {

// Runs Qt events and the main queue until done() holds or the time is up.
inline bool pump(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        platform::core::Dispatch::main().drain();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

inline std::string askClient(const DesktopSession::Child& client, const std::string& command,
                             std::chrono::milliseconds timeout = std::chrono::milliseconds(8000)) {
    const std::string line = command + "\n";
    EXPECT_EQ(::write(client.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        platform::core::Dispatch::main().drain();
        pollfd p{client.out, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char ch;
        if (::read(client.out, &ch, 1) != 1) break;
        if (ch == '\n') return answer;
        answer.push_back(ch);
    }
    ADD_FAILURE() << "no answer to " << command;
    return answer;
}

}  // namespace testsupport
