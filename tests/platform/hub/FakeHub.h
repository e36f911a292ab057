#pragma once
// A model hub on 127.0.0.1 for the tests: serves the listing and file endpoints of the
// repositories it is given, remembers what it was asked, and can deliver a file slowly (or a
// byte at a time), list it without its size, or send an answer that never ends.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_hub {

class FakeHub {
public:
    struct File {
        std::string content;
        bool slow = false;  // sent in small pieces with pauses, so a test can cancel midway
        // The first request gets only this many bytes before the connection drops.
        std::optional<std::size_t> cutAfter = std::nullopt;
        // The LFS digest the listing shows for the file (any text; a test may lie).
        std::optional<std::string> listedSha256 = std::nullopt;
        // The listing gives no size for the file.
        bool unlisted = false;
        // Sent one byte at a time with this pause after each (a hub that trickles).
        std::optional<std::chrono::milliseconds> bytePause = std::nullopt;
        // The answer has no length and never ends: the content again and again, until the
        // client hangs up.
        bool endless = false;
    };

    FakeHub() {
        server_.Get(R"(/api/models/([^/]+)/([^/]+)/revision/([^/?]+))", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            auto repo = req.matches[1].str() + "/" + req.matches[2].str();
            std::lock_guard lock(mutex_);
            if (statusOverride_) {
                res.status = statusOverride_;
                return;
            }
            auto it = repos_.find(repo);
            if (it == repos_.end()) {
                res.status = 404;
                res.set_content(R"({"error":"Repository not found"})", "application/json");
                return;
            }
            std::string body = R"({"id":")" + repo + R"(","siblings":[)";
            bool first = true;
            for (const auto& [path, file] : it->second) {
                if (!first) body += ",";
                first = false;
                body += R"({"rfilename":)" + quote(path);
                if (!file.unlisted) body += R"(,"size":)" + std::to_string(file.content.size());
                if (file.listedSha256) {
                    body += R"(,"lfs":{"sha256":)" + quote(*file.listedSha256) + R"(,"size":)" +
                            std::to_string(file.content.size()) + "}";
                }
                body += "}";
            }
            for (const auto& raw : extraListing_[repo]) body += std::string(first ? "" : ",") + R"({"rfilename":)" + quote(raw) + "}", first = false;
            body += "]}";
            res.set_content(body, "application/json");
        });
        server_.Get(R"(/([^/]+)/([^/]+)/resolve/([^/]+)/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            auto repo = req.matches[1].str() + "/" + req.matches[2].str();
            auto path = req.matches[4].str();
            std::lock_guard lock(mutex_);
            auto it = repos_.find(repo);
            if (it == repos_.end() || !it->second.count(path)) {
                res.status = 404;
                return;
            }
            File& stored = it->second.at(path);
            const File file = stored;
            stored.cutAfter.reset();
            if (file.cutAfter) {
                auto content = std::make_shared<std::string>(file.content);
                const std::size_t cut = *file.cutAfter;
                res.set_content_provider(content->size(), "application/octet-stream",
                                         [content, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                             if (offset >= cut) return false;  // the connection drops
                                             return sink.write(content->data() + offset, std::min(length, cut - offset));
                                         });
                return;
            }
            if (file.endless) {
                auto content = std::make_shared<std::string>(file.content);
                res.set_chunked_content_provider("application/octet-stream", [content](size_t, httplib::DataSink& sink) {
                    return sink.write(content->data(), content->size());
                });
                return;
            }
            if (file.bytePause) {
                auto content = std::make_shared<std::string>(file.content);
                const auto pause = *file.bytePause;
                res.set_content_provider(content->size(), "application/octet-stream",
                                         [content, pause](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (!sink.write(content->data() + offset, 1)) return false;
                                             std::this_thread::sleep_for(pause);
                                             return true;
                                         });
                return;
            }
            if (!file.slow) {
                res.set_content(file.content, "application/octet-stream");
                return;
            }
            auto content = std::make_shared<std::string>(file.content);
            res.set_content_provider(content->size(), "application/octet-stream",
                                     [content](size_t offset, size_t length, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                         size_t n = std::min<size_t>(length, 1024);
                                         return sink.write(content->data() + offset, n);
                                     });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeHub() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void addFile(const std::string& repo, const std::string& path, File file) {
        std::lock_guard lock(mutex_);
        repos_[repo][path] = std::move(file);
    }
    // A listing entry with no file behind it (for hostile listings).
    void addListedPath(const std::string& repo, const std::string& path) {
        std::lock_guard lock(mutex_);
        repos_[repo];
        extraListing_[repo].push_back(path);
    }
    void failListingsWith(int status) {
        std::lock_guard lock(mutex_);
        statusOverride_ = status;
    }

    std::vector<std::string> requestedPaths() const {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    std::vector<std::string> authorizations() const {
        std::lock_guard lock(mutex_);
        return authorizations_;
    }
    // The Range header of each request ("" when none), in request order.
    std::vector<std::string> ranges() const {
        std::lock_guard lock(mutex_);
        return ranges_;
    }

private:
    static std::string quote(const std::string& s) {
        std::string out = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    }
    void record(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        paths_.push_back(req.path);
        authorizations_.push_back(req.get_header_value("Authorization"));
        ranges_.push_back(req.get_header_value("Range"));
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, std::map<std::string, File>> repos_;
    std::map<std::string, std::vector<std::string>> extraListing_;
    int statusOverride_ = 0;
    std::vector<std::string> paths_;
    std::vector<std::string> authorizations_;
    std::vector<std::string> ranges_;
};

}  // namespace test_hub
