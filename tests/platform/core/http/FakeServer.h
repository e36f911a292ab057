#pragma once
// A loopback HTTP server for tests: cpp-httplib on 127.0.0.1 at a free port, served from a
// thread of its own while the object lives.
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace testsupport {

class FakeServer {
public:
    FakeServer() {
        server.set_keep_alive_max_count(100);
        server.set_keep_alive_timeout(1);  // stopping waits for idle kept-alive connections
    }
    ~FakeServer() { stop(); }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Call after the handlers are set.
    void start() {
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 500 && !server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void stop() {
        if (thread.joinable()) {
            server.stop();
            thread.join();
        }
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::string url(const std::string& path) const { return base() + path; }

    httplib::Server server;
    int port = 0;

private:
    std::thread thread;
};

}  // namespace testsupport
