/*
 * Exercises HttpSession against a FakeServer on loopback: case-insensitive headers, connection
 * reuse, multipart bodies a real server parses, typed failures under per-request limits,
 * cancellation, downloads to a file with progress, and each method. Every test registers its
 * handlers before start(), as the server requires, and owns its own session.
 */
#include "platform/core/Http.h"

#include "platform/core/http/FakeServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

using namespace platform::core;
using namespace std::chrono_literals;
using testsupport::FakeServer;

namespace {

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct TempDir {
    TempDir() {
        // The static counter gives each TempDir in this process its own directory under the
        // process id.
        path = std::filesystem::temp_directory_path() / ("zeduv-http-" + std::to_string(::getpid()) + "-" +
                                                          std::to_string(counter++));
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
    static inline int counter = 0;
};

}  // namespace

TEST(HttpHeaders, LooksUpNamesIgnoringCaseAndSetReplacesEveryField) {
    // Two fields differ only in case. value returns the first match, so "x-A" reads "1". set then
    // collapses both into a single field, and the count drops from 3 to 2.
    HttpHeaders h{{"Retry-After", "2"}, {"X-A", "1"}, {"x-a", "2"}};
    EXPECT_EQ(h.value("retry-after"), "2");
    EXPECT_EQ(h.value("RETRY-AFTER"), "2");
    EXPECT_EQ(h.value("x-A"), "1");
    h.set("X-a", "3");
    EXPECT_EQ(h.fields().size(), 2u);
    EXPECT_EQ(h.value("x-a"), "3");
    EXPECT_FALSE(h.value("missing"));
}

TEST(Http, GetSendsHeadersReturnsStatusAndReusesTheConnection) {
    FakeServer fake;
    std::mutex m;
    std::set<int> ports;
    std::string auth;
    fake.server.Get("/hello", [&](const httplib::Request& req, httplib::Response& res) {
        // Handlers may run on the server's worker threads, so the shared set and string are
        // written under the lock.
        std::lock_guard lock(m);
        ports.insert(req.remote_port);
        auth = req.get_header_value("Authorization");
        res.set_header("X-Answer", "forty-two");
        // 418 comes back as a successful result carrying that status. Only transport failures are
        // errors.
        res.status = 418;
        res.set_content("teapot", "text/plain");
    });
    fake.start();

    HttpSession session;
    for (int i = 0; i < 3; ++i) {
        auto r = session.get(fake.url("/hello"), {{"Authorization", "Bearer abc"}});
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->status, 418);
        EXPECT_EQ(r->body, "teapot");
        EXPECT_EQ(r->headers.value("x-answer"), "forty-two");
    }
    EXPECT_EQ(auth, "Bearer abc");
    // Each connection has its own client port. A single port across three requests means the
    // session kept one connection alive.
    EXPECT_EQ(ports.size(), 1u) << "the three requests should share one connection";
    EXPECT_EQ(session.requestCount(), 3u);
}

TEST(Http, PostsAMultipartBodyThatAServerParses) {
    FakeServer fake;
    std::string fileContent, fileName, fileType, field;
    fake.server.Post("/upload", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.has_file("file")) {
            auto f = req.get_file_value("file");
            fileContent = f.content;
            fileName = f.filename;
            fileType = f.content_type;
        }
        if (req.has_file("model")) field = req.get_file_value("model").content;
        res.set_content("{}", "application/json");
    });
    fake.start();

    const std::string boundary = makeMultipartBoundary("zeduv-");
    // The boundary is the 6-character prefix followed by 36 more characters.
    ASSERT_EQ(boundary.size(), 6u + 36u);
    // The content holds a NUL, a CRLF and "--x", so the encoding must pass arbitrary bytes through
    // untouched.
    const std::string bytes("RIFF\0\r\n--x", 10);
    // A part with a filename gets Content-Disposition with filename plus a Content-Type line.
    // "model" has neither and gets only its name.
    auto body = encodeMultipart({{"file", bytes, "audio.wav", "audio/wav"}, {"model", "m1", {}, {}}}, boundary);
    EXPECT_EQ(body,
              "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n" +
                  "Content-Type: audio/wav\r\n\r\n" + bytes + "\r\n--" + boundary +
                  "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nm1\r\n--" + boundary + "--\r\n");

    HttpSession session;
    auto r = session.post(fake.url("/upload"), body, multipartContentType(boundary));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(fileContent, bytes);
    EXPECT_EQ(fileName, "audio.wav");
    EXPECT_EQ(fileType, "audio/wav");
    EXPECT_EQ(field, "m1");
}

TEST(Http, FailuresAreTyped) {
    FakeServer fake;
    fake.server.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(1500ms);
        res.set_content("late", "text/plain");
    });
    fake.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 20; ++i) {
                if (!sink.write("x", 1)) return false;
                std::this_thread::sleep_for(100ms);
            }
            sink.done();
            return true;
        });
    });
    fake.server.Get("/drop", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
            sink.write("partial", 7);
            return false;  // closes the connection before the promised length
        });
    });
    fake.start();

    HttpSession session;
    struct Case {
        std::string url;
        std::chrono::milliseconds stall;
        std::chrono::milliseconds total;
        HttpError::Kind expected;
    };
    // /stall sends nothing for 1.5 s, past the 300 ms stall limit. /slow keeps each gap at 100 ms,
    // but its 20 bytes take 2 s against a 500 ms total. /drop promises 1000 bytes, sends 7 and
    // closes. Port 1 is expected to have no listener.
    const std::vector<Case> cases = {
        {fake.url("/stall"), 300ms, 10s, HttpError::Kind::stalled},
        {fake.url("/slow"), 5s, 500ms, HttpError::Kind::timedOut},
        {fake.url("/drop"), 5s, 10s, HttpError::Kind::connectionLost},
        {"http://127.0.0.1:1/nothing", 5s, 10s, HttpError::Kind::cannotConnect},
        {"ftp://127.0.0.1/file", 5s, 10s, HttpError::Kind::refusedAddress},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        request.url = c.url;
        request.stallTimeout = c.stall;
        request.totalTimeout = c.total;
        const auto start = std::chrono::steady_clock::now();
        auto r = session.send(request);
        ASSERT_FALSE(r) << c.url;
        EXPECT_EQ(r.error().kind, c.expected) << c.url << ": " << r.error().message;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << c.url;  // the per-request limits, not the defaults
    }
}

TEST(Http, CancellingTheTokenAbortsAtOnce) {
    FakeServer fake;
    fake.server.Get("/wait", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(1500ms);
        res.set_content("late", "text/plain");
    });
    fake.start();

    HttpSession session;
    CancellationToken token;
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        token.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    HttpRequest request;
    request.url = fake.url("/wait");
    auto r = session.send(request, token);
    canceller.join();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HttpError::Kind::cancelled);
    // 1200 ms is well below the 1.5 s answer and leaves room after the 100 ms cancel.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1200ms);  // before the answer (1.5 s)

    auto again = session.send(request, token);  // an already cancelled token sends nothing
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, HttpError::Kind::cancelled);
}

TEST(Http, DownloadStreamsToTheFileWithProgressAndKeepsErrorsInMemory) {
    FakeServer fake;
    const std::string payload(300000, 'z');
    fake.server.Get("/model.bin", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(payload, "application/octet-stream");
    });
    fake.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    fake.start();

    TempDir dir;
    HttpSession session;
    std::uint64_t lastReceived = 0;
    std::optional<std::uint64_t> lastTotal;
    int calls = 0;
    HttpRequest request;
    request.url = fake.url("/model.bin");
    auto r = session.download(request, dir.path / "model.bin", [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        // Progress is never reported backwards. At the end, received and total both equal the
        // 300,000-byte Content-Length.
        EXPECT_GE(received, lastReceived);
        lastReceived = received;
        lastTotal = total;
        ++calls;
    });
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, 200);
    // The body streams into the file, so the result's body stays empty.
    EXPECT_TRUE(r->body.empty());
    EXPECT_EQ(readAll(dir.path / "model.bin"), payload);
    EXPECT_EQ(lastReceived, payload.size());
    EXPECT_EQ(lastTotal, payload.size());
    EXPECT_GE(calls, 1);
    // The file is created readable and writable by the owner alone.
    EXPECT_EQ(std::filesystem::status(dir.path / "model.bin").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    request.url = fake.url("/missing");
    auto missing = session.download(request, dir.path / "other.bin");
    // A 404 is still a result, not an error. Its body is kept in memory and no file is made.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "not here");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "other.bin"));

    request.url = fake.url("/model.bin");
    auto unwritable = session.download(request, dir.path / "no-such-folder" / "x.bin");
    ASSERT_FALSE(unwritable);
    // A missing parent folder gives the file error kind, not a transport error.
    EXPECT_EQ(unwritable.error().kind, HttpError::Kind::file);
}

TEST(Http, MethodsAndBodiesGoOutAsGiven) {
    FakeServer fake;
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("X-Method", req.method);
        res.set_content(req.body, "text/plain");
    };
    fake.server.Put("/echo", echo);
    fake.server.Delete("/echo", echo);
    fake.server.Get("/echo", echo);
    fake.server.Post("/echo", echo);
    fake.start();

    HttpSession session;
    struct Case {
        std::string method;
        std::string body;
        std::string echoedBody;
    };
    // No Head handler is registered. The server library answers HEAD through the Get handler, so
    // X-Method reads HEAD and no body comes back.
    for (const auto& c : std::vector<Case>{{"PUT", "put body", "put body"},
                                           {"DELETE", "", ""},
                                           {"GET", "", ""},
                                           {"POST", "", ""},
                                           {"HEAD", "", ""}}) {
        HttpRequest request;
        request.method = c.method;
        request.url = fake.url("/echo");
        request.body = c.body;
        // Content-Type is set on every request, including those with an empty body.
        request.headers.set("Content-Type", "text/plain");
        auto r = session.send(request);
        ASSERT_TRUE(r) << c.method << ": " << r.error().message;
        EXPECT_EQ(r->status, 200) << c.method;
        EXPECT_EQ(r->headers.value("x-method"), c.method);
        EXPECT_EQ(r->body, c.echoedBody) << c.method;
    }
}
