#pragma once
// Shared by the style tests: the English tables of the source bundle for L, a console
// capture, and a fake chat-completions server on 127.0.0.1 that answers from a script and
// records every request.
#include "Zeduv/Foundation/L.h"
#include "kit/GroqWire.h"
#include "platform/core/Defaults.h"
#include "platform/core/Json.h"
#include "platform/core/Logging.h"
#include "platform/core/http/FakeServer.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// The piece written the given number of times over.
inline std::string repeated(const std::string& piece, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
}

// L answers from the repository's own English table while the object lives.
class EnglishTables {
public:
    EnglishTables() {
        auto& loc = zeduv::Localization::shared();
        loc.setBundle(zeduv::ResourceBundle(std::filesystem::path(ZEDUV_SOURCE_DIR) / "resources/Davov_Oziro.bundle"));
        loc.setDefaults(defaults.get());
        loc.setPreferredLanguages(std::vector<std::string>{"en"});
    }
    ~EnglishTables() {
        auto& loc = zeduv::Localization::shared();
        loc.setBundle(std::nullopt);
        loc.setDefaults(nullptr);
        loc.setPreferredLanguages(std::nullopt);
    }
    std::unique_ptr<platform::core::Defaults> defaults = platform::core::Defaults::inMemory();
};

// The console lines written while the object lives.
class ConsoleCapture {
public:
    ConsoleCapture() {
        platform::core::Log::setSink([this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        });
    }
    ~ConsoleCapture() { platform::core::Log::setSink({}); }
    bool has(const std::string& prefix) {
        std::lock_guard lock(mutex);
        for (const auto& l : lines)
            if (l.starts_with(prefix)) return true;
        return false;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

struct ChatAnswer {
    int status = 200;
    std::string body;
    std::optional<std::string> retryAfter;
    bool drop = false;  // close the connection in the middle of the body
};

// A 200 answer whose first choice says `content`.
inline ChatAnswer reply(const std::string& content) {
    platform::core::Json body = {{"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}};
    return {200, body.dump(), std::nullopt, false};
}

struct ChatRequest {
    std::string authorization;
    std::string contentType;
    std::string body;
    platform::core::Json json() const { return platform::core::JsonText::parse(body).value_or(platform::core::Json()); }
    std::string systemMessage() const { return json()["messages"][0]["content"].get<std::string>(); }
    std::string userMessage() const { return json()["messages"][1]["content"].get<std::string>(); }
};

// Points the cloud API base at itself through a fresh in-memory user-defaults store.
class ChatServer {
public:
    ChatServer() {
        server.server.Post("/openai/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
            ChatAnswer a = reply("ok");
            {
                std::lock_guard lock(mutex);
                requests.push_back({req.get_header_value("Authorization"), req.get_header_value("Content-Type"), req.body});
                if (!script.empty()) {
                    a = script.front();
                    script.pop_front();
                }
            }
            res.status = a.status;
            if (a.retryAfter) res.set_header("Retry-After", *a.retryAfter);
            if (a.drop) {
                res.set_content_provider(1000, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
                    sink.write("{\"ch", 4);
                    return false;
                });
                return;
            }
            res.set_content(a.body, "application/json");
        });
        server.start();
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        platform::core::Defaults::standard().setString(std::string(kit::GroqWire::apiBaseSetting), server.base());
    }
    void add(ChatAnswer a) {
        std::lock_guard lock(mutex);
        script.push_back(std::move(a));
    }
    std::vector<ChatRequest> received() {
        std::lock_guard lock(mutex);
        return requests;
    }

    FakeServer server;

private:
    std::mutex mutex;
    std::deque<ChatAnswer> script;
    std::vector<ChatRequest> requests;
};

}  // namespace testsupport
