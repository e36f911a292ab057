#pragma once
// A fake cloud provider on 127.0.0.1: answers the models and transcription endpoints from a
// script (status, body, retry-after, a delay, a dropped connection) and records every request.
// Also an in-memory keyring for the key store.
#include "Zeduv/Engines/KeychainHelper.h"
#include "kit/GroqWire.h"
#include "platform/core/Defaults.h"
#include "platform/core/http/FakeServer.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct Scripted {
    int status = 200;
    std::string body = R"({"text":"hello"})";
    std::optional<std::string> retryAfter;
    std::chrono::milliseconds delay{0};
    bool drop = false;  // close the connection in the middle of the body
    // When set, the answer waits until the test releases it (at most 30 s).
    std::optional<std::shared_future<void>> holdUntil{};
};

struct Recorded {
    std::string method;
    std::string path;
    std::string authorization;
    std::string contentType;
    std::string body;  // the body; for a form, its parts as "name=value" lines sorted by name
    int remotePort = 0;
};

class FakeProvider {
public:
    FakeProvider() {
        auto handle = [this](const httplib::Request& req, httplib::Response& res, const std::string& body) {
            Scripted s;
            {
                std::lock_guard lock(mutex);
                requests.push_back({req.method, req.path, req.get_header_value("Authorization"),
                                    req.get_header_value("Content-Type"), body, req.remote_port});
                if (!script.empty()) {
                    s = script.front();
                    script.pop_front();
                } else if (req.method == "GET") {
                    s.body = R"({"object":"list","data":[]})";
                }
            }
            if (s.delay.count() > 0) std::this_thread::sleep_for(s.delay);
            if (s.holdUntil) s.holdUntil->wait_for(std::chrono::seconds(30));
            res.status = s.status;
            if (s.retryAfter) res.set_header("Retry-After", *s.retryAfter);
            if (s.drop) {
                res.set_content_provider(1000, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
                    sink.write("{\"te", 4);
                    return false;
                });
                return;
            }
            res.set_content(s.body, "application/json");
        };
        server.server.Get("/openai/v1/models",
                          [handle](const httplib::Request& req, httplib::Response& res) { handle(req, res, req.body); });
        // The server takes a form apart: keep the parts, each as "name=value" (the raw bytes
        // are checked against a plain socket in the engine's tests).
        server.server.Post("/openai/v1/audio/transcriptions", [handle](const httplib::Request& req, httplib::Response& res) {
            std::string parts;
            for (const auto& [name, part] : req.files) {
                parts += name + "=" + part.content + "\n";
            }
            handle(req, res, parts);
        });
        server.start();
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        platform::core::Defaults::standard().setString(std::string(kit::GroqWire::apiBaseSetting), server.base());
    }

    void add(Scripted s) {
        std::lock_guard lock(mutex);
        script.push_back(std::move(s));
    }
    std::vector<Recorded> received() {
        std::lock_guard lock(mutex);
        return requests;
    }

    FakeServer server;

private:
    std::mutex mutex;
    std::deque<Scripted> script;
    std::vector<Recorded> requests;
};

// A keyring in memory, in place of the Secret Service, while the object lives.
class MemoryKeyring {
public:
    MemoryKeyring() {
        using platform::core::Expected;
        using platform::core::KeychainError;
        zeduv::KeychainHelper::setBackend(zeduv::KeychainHelper::Backend{
            [this](const std::string& s) -> Expected<bool, KeychainError> {
                if (failure) return platform::core::unexpected(*failure);
                std::lock_guard lock(mutex);
                return items.count(s) > 0;
            },
            [this](const std::string& s, platform::core::Keychain::Unlock u)
                -> Expected<std::optional<std::string>, KeychainError> {
                lastUnlock = u;
                if (failure) return platform::core::unexpected(*failure);
                if (locked) {
                    // A prompt would be shown with Unlock::allowed; here it is dismissed.
                    if (u == platform::core::Keychain::Unlock::allowed) ++prompts;
                    return platform::core::unexpected(KeychainError{KeychainError::Kind::locked, "the keyring is locked"});
                }
                std::lock_guard lock(mutex);
                auto it = items.find(s);
                if (it == items.end()) return std::optional<std::string>();
                return std::optional<std::string>(it->second);
            },
            [this](const std::string& s, std::string_view secret,
                   platform::core::Keychain::Unlock u) -> Expected<void, KeychainError> {
                lastSaveUnlock = u;
                if (onSave) onSave();
                if (failure) return platform::core::unexpected(*failure);
                if (locked) {
                    if (u == platform::core::Keychain::Unlock::allowed) ++prompts;
                    return platform::core::unexpected(KeychainError{KeychainError::Kind::locked, "the keyring is locked"});
                }
                if (dropWrites) return {};
                std::lock_guard lock(mutex);
                items[s] = std::string(secret);
                return {};
            },
            [this](const std::string& s) -> Expected<void, KeychainError> {
                if (failure) return platform::core::unexpected(*failure);
                std::lock_guard lock(mutex);
                items.erase(s);
                return {};
            },
        });
    }
    ~MemoryKeyring() { zeduv::KeychainHelper::setBackend(std::nullopt); }

    std::mutex mutex;
    std::map<std::string, std::string> items;
    std::optional<platform::core::KeychainError> failure;
    bool dropWrites = false;  // writes report success but keep nothing
    // Runs at the start of each write, on the writer's thread: a test can hold the write there
    // as a keyring prompt no one has answered yet would.
    std::function<void()> onSave;
    std::optional<platform::core::Keychain::Unlock> lastUnlock;
    std::optional<platform::core::Keychain::Unlock> lastSaveUnlock;
    // A locked keyring: items can be seen but not read or written; every would-be unlock
    // prompt is counted (and dismissed).
    std::atomic<bool> locked{false};
    std::atomic<int> prompts{0};
};

}  // namespace testsupport
