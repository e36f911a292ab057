// Hostile and broken answers: each one fails with its typed error within the request's
// deadline and byte cap, and the process does not grow while it fails.
#include "platform/core/Http.h"
#include "platform/core/UrlPolicy.h"

#include "platform/core/http/FakeServer.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <csignal>
#include <sstream>
#include <thread>

using namespace platform::core;
using namespace std::chrono_literals;
using testsupport::FakeServer;

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::uint64_t statusBytes(const std::string& field) {
    // Each line looks like "VmRSS:   1234 kB". The number is in KiB, so it is scaled by 1024. A
    // missing field gives 0.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // rfind from position 0 is a prefix test. The colon stops "VmRSS" from matching a longer
        // field name.
        if (line.rfind(field + ":", 0) != 0) continue;
        std::istringstream value(line.substr(field.size() + 1));
        std::uint64_t kib = 0;
        value >> kib;
        return kib * 1024;
    }
    return 0;
}

// How far the process's resident memory rises above where it stands now while `work` runs.
template <typename Work>
std::uint64_t peakGrowth(Work&& work) {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the current size
    const std::uint64_t before = statusBytes("VmRSS");
    work();
    // After the reset, VmHWM is the highest resident size reached while work ran. The difference
    // is clamped at 0 so a process that shrank reports no growth rather than wrapping.
    const std::uint64_t peak = statusBytes("VmHWM");
    return peak > before ? peak - before : 0;
}

// One gzip stream of `mebibytes` MiB of zeros (about 1 KiB on the wire per MiB), or without
// end when it is 0.
void serveGzipBomb(httplib::Response& res, int mebibytes = 0) {
    // One deflate stream lives across every call of the content provider. Window bits 16 + 15 ask
    // zlib for a gzip wrapper rather than raw zlib, matching the Content-Encoding header.
    struct Stream {
        z_stream z{};
        int sent = 0;
        Stream() { deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY); }
        ~Stream() { deflateEnd(&z); }
    };
    res.set_header("Content-Encoding", "gzip");
    // The provider lambda may be copied. The shared pointer keeps one stream for all copies, and
    // deflateEnd runs when the last copy is gone.
    auto stream = std::make_shared<Stream>();
    // A type the server library would not compress a second time.
    res.set_chunked_content_provider("application/octet-stream", [stream, mebibytes](size_t, httplib::DataSink& sink) {
        static const std::string zeros(1 << 20, '\0');
        // last turns true on the mebibytes-th call. With 3, calls 1 and 2 flush and call 3
        // finishes the stream. With 0 it never does, so the body has no end.
        const bool last = mebibytes > 0 && ++stream->sent == mebibytes;
        // deflateBound plus a margin is enough room for one whole MiB, so a single deflate call
        // takes all of its input.
        std::string out(deflateBound(&stream->z, zeros.size()) + 64, '\0');
        stream->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream->z.avail_in = uInt(zeros.size());
        stream->z.next_out = reinterpret_cast<Bytef*>(out.data());
        stream->z.avail_out = uInt(out.size());
        // Z_SYNC_FLUSH pushes out the compressed bytes of each MiB at once, so the client gets a
        // steady stream instead of waiting for zlib's buffer.
        deflate(&stream->z, last ? Z_FINISH : Z_SYNC_FLUSH);
        out.resize(out.size() - stream->z.avail_out);
        // When the write fails, typically because the client has gone, returning false ends the
        // provider.
        if (!sink.write(out.data(), out.size())) return false;
        if (last) sink.done();
        return true;
    });
}

// A loopback server in a child process of its own, so that what the test measures of this
// process is the client alone. The child ends with the object (or with this process).
class ServerProcess {
public:
    // The child registers the handlers, starts the server, sends its port back through the pipe
    // and then sleeps until killed. The parent blocks on the read until the port arrives.
    explicit ServerProcess(const std::function<void(httplib::Server&)>& setup) {
        int fds[2];
        // If the pipe cannot be made, pid_ stays -1 and port_ stays 0, so running() reports false
        // and the destructor does nothing.
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            {
                FakeServer fake;
                setup(fake.server);
                fake.start();
                (void)!::write(fds[1], &fake.port, sizeof fake.port);
                while (true) ::pause();
            }
        }
        ::close(fds[1]);
        // A failed fork skips the read. A short read means the child never reported a port. Both
        // leave port_ at 0.
        if (pid_ > 0 && ::read(fds[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
        ::close(fds[0]);
    }
    // SIGKILL and then waitpid, so the child is ended and reaped before the object goes.
    ~ServerProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    bool running() const { return port_ > 0; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

struct TempDir {
    // The directory is named by process id alone.
    TempDir() : path(std::filesystem::temp_directory_path() / ("zeduv-http-limits-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

}  // namespace

TEST(HttpLimits, HostileAnswersFailWithinTheirDeadlineAndCap) {
    ServerProcess fake([](httplib::Server& server) {
        server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                static const std::string block(64 << 10, 'x');
                return sink.write(block.data(), block.size());
            });
        });
        server.Get("/bomb", [](const httplib::Request&, httplib::Response& res) { serveGzipBomb(res); });
        server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(100ms);
                return sink.write("x", 1);
            });
        });
        server.Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
            // 400 headers of 1000 bytes each make about 400 KB of headers. The case below expects
            // tooLarge although that is under its 1 MiB body cap. With "few", 10 headers pass.
            const int count = req.has_param("few") ? 10 : 400;
            for (int i = 0; i < count; ++i) res.set_header("X-Filler-" + std::to_string(i), std::string(1000, 'h'));
            res.set_content("{}", "application/json");
        });
        server.Get("/small-bomb", [](const httplib::Request&, httplib::Response& res) { serveGzipBomb(res, 3); });
    });
    // A zero port means the child never came up. Nothing below could reach it.
    ASSERT_TRUE(fake.running());

    HttpSession session;
    // The first request sets up the library: not part of the measure.
    ASSERT_TRUE(session.get(fake.url("/headers?few")));
    // One hostile path, with the byte cap, total deadline and error kind that its request expects.
    struct Case {
        std::string path;
        std::uint64_t cap;
        std::chrono::milliseconds total;
        HttpError::Kind expected;
    };
    // /endless and /bomb never end, so only the cap stops them. /trickle sends 1 byte every 100 ms
    // and meets the 800 ms deadline long before the cap. /small-bomb unpacks to exactly 3 MiB, one
    // byte over its cap.
    const std::vector<Case> cases = {
        {"/endless", 1 << 20, 10s, HttpError::Kind::tooLarge},
        {"/bomb", 1 << 20, 10s, HttpError::Kind::tooLarge},
        {"/trickle", 1 << 20, 800ms, HttpError::Kind::timedOut},
        {"/headers", 1 << 20, 10s, HttpError::Kind::tooLarge},
        {"/small-bomb", (3 << 20) - 1, 10s, HttpError::Kind::tooLarge},  // the cap counts unpacked bytes
    };
    // All hostile cases run inside one measure, so their buffers together must stay under 16 MiB
    // of growth in this process. The server lives in the child and is not counted.
    const auto growth = peakGrowth([&] {
        for (const auto& c : cases) {
            HttpRequest request;
            request.url = fake.url(c.path);
            request.maxBodyBytes = c.cap;
            request.totalTimeout = c.total;
            const auto start = std::chrono::steady_clock::now();
            auto r = session.send(request);
            const auto took = std::chrono::steady_clock::now() - start;
            ASSERT_FALSE(r) << c.path;
            EXPECT_EQ(r.error().kind, c.expected) << c.path << ": " << r.error().message;
            // The bound is the deadline plus 500 ms, but never more than 3 s. /trickle must fail
            // within 1.3 s, and the 10 s cases within 3 s, so they must fail on the cap long
            // before their deadline.
            EXPECT_LT(took, std::min<std::chrono::nanoseconds>(c.total + 500ms, 3s)) << c.path;
        }
    });
    EXPECT_LT(growth, 16u << 20) << "resident memory grew by " << (growth >> 20) << " MiB";

    // Within its cap the same kind of answer arrives whole, unpacked.
    HttpRequest fits;
    fits.url = fake.url("/small-bomb");
    // Exactly 3 MiB, the unpacked size. Together with the (3 << 20) - 1 case above, this shows the
    // cap is inclusive.
    fits.maxBodyBytes = 3 << 20;
    auto whole = session.send(fits);
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(whole->body.size(), 3u << 20);

    // An answer without a cap of its own gets the session's.
    HttpRequest uncapped;
    uncapped.url = fake.url("/endless");
    // The /endless body never ends, so only the session's own default cap can stop this request
    // with tooLarge.
    auto defaulted = session.send(uncapped);
    ASSERT_FALSE(defaulted);
    EXPECT_EQ(defaulted.error().kind, HttpError::Kind::tooLarge);
}

TEST(HttpLimits, TheDeadlineHoldsWhileAnAnswerUnpacks) {
    // Each unpacked piece reaches the download's progress handler, which is slow here: the
    // answer arrives at once, and only its unpacking is left when the deadline passes.
    FakeServer fake;
    // 64 MiB of zeros compress to about 64 KiB, so the whole answer arrives quickly. Even at one
    // progress call per MiB, the 20 ms sleeps add up to 1.28 s, well past the 500 ms deadline.
    fake.server.Get("/bomb", [](const httplib::Request&, httplib::Response& res) { serveGzipBomb(res, 64); });
    fake.start();
    TempDir dir;
    HttpSession session;
    HttpRequest request;
    request.url = fake.url("/bomb");
    // A cap of 2^40 bytes keeps the cap from ever being the reason this request fails.
    request.maxBodyBytes = std::uint64_t(1) << 40;
    request.totalTimeout = 500ms;
    const auto start = std::chrono::steady_clock::now();
    auto r = session.download(request, dir.path / "answer", [](std::uint64_t, std::optional<std::uint64_t>) {
        std::this_thread::sleep_for(20ms);
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HttpError::Kind::timedOut) << r.error().message;
    // Finishing within 1 s shows the deadline is checked between unpacked pieces, not only while
    // bytes come off the socket.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(HttpLimits, ADownloadIsHeldToItsCapAndKeepsOtherAnswersSmall) {
    FakeServer fake;
    const std::string payload(200000, 'p');
    fake.server.Get("/file", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(payload, "application/octet-stream");
    });
    fake.server.Get("/error", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            static const std::string block(64 << 10, 'e');
            return sink.write(block.data(), block.size());
        });
    });
    fake.start();
    TempDir dir;
    HttpSession::Options options;
    // The session cap is 1 MiB, above the 200,000-byte payload. The request's own cap decides the
    // first two downloads.
    options.maxBodyBytes = 1 << 20;
    HttpSession session(options);

    HttpRequest request;
    request.url = fake.url("/file");
    // A cap equal to the body size passes, so the limit is inclusive.
    request.maxBodyBytes = payload.size();
    auto exact = session.download(request, dir.path / "file");
    ASSERT_TRUE(exact) << exact.error().message;
    EXPECT_EQ(std::filesystem::file_size(dir.path / "file"), payload.size());

    request.maxBodyBytes = payload.size() - 1;
    auto over = session.download(request, dir.path / "file");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, HttpError::Kind::tooLarge);
    // The failed download still leaves a file at this path from the earlier download, and it is
    // shorter than the payload.
    EXPECT_LT(std::filesystem::file_size(dir.path / "file"), payload.size());

    // An error answer is kept in memory: the session's cap holds even for a large download.
    request.url = fake.url("/error");
    // The request allows 2^40 bytes, but the endless 500 body must still stop at the session's 1
    // MiB.
    request.maxBodyBytes = std::uint64_t(1) << 40;
    auto error = session.download(request, dir.path / "other");
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().kind, HttpError::Kind::tooLarge);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "other"));
}

TEST(HttpLimits, RedirectsAreFollowedOnlyWhereThePolicyAllows) {
    FakeServer fake;
    std::atomic<int> targetHits{0};
    fake.server.Get("/target", [&](const httplib::Request&, httplib::Response& res) {
        ++targetHits;
        res.set_content("arrived", "text/plain");
    });
    fake.server.Get("/go", [&](const httplib::Request& req, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", req.get_param_value("to"));
    });
    fake.start();
    const std::string port = std::to_string(fake.port);
    // The target goes in as an encoded query parameter, and /go copies it into Location unchanged.
    // Each case can then send the redirect to any text at all.
    auto via = [&](const std::string& to) { return fake.url("/go?to=" + httplib::detail::encode_query_param(to)); };

    HttpSession session;
    struct Case {
        std::string url;
        std::optional<UrlPolicy> policy;
        std::optional<HttpError::Kind> expected;  // nullopt: arrives at the target
    };
    // Under the default policy, only the relative path and plain http to localhost are followed.
    // http to another host, file, ftp and any user information are refused. The pinned policy
    // refuses localhost even though it is this machine. The last two cases are refused before any
    // redirect.
    const std::vector<Case> cases = {
        {via("/target"), {}, std::nullopt},
        {via("http://localhost:" + port + "/target"), {}, std::nullopt},
        {via("http://updates.example.org/feed.json"), {}, HttpError::Kind::refusedAddress},
        {via("file:///etc/passwd"), {}, HttpError::Kind::refusedAddress},
        {via("http://user:pw@127.0.0.1:" + port + "/target"), {}, HttpError::Kind::refusedAddress},
        {via("https://user@127.0.0.1:" + port + "/target"), {}, HttpError::Kind::refusedAddress},
        {via("ftp://127.0.0.1/x"), {}, HttpError::Kind::refusedAddress},
        {via("http://localhost:" + port + "/target"), UrlPolicy::onlyHosts({"127.0.0.1"}), HttpError::Kind::refusedAddress},
        {"http://user:pw@127.0.0.1:" + port + "/target", {}, HttpError::Kind::refusedAddress},
        {"http://updates.example.org/feed.json", {}, HttpError::Kind::refusedAddress},
    };
    for (const auto& c : cases) {
        // Reset per case, so the hit count shows whether this request reached /target.
        targetHits = 0;
        HttpRequest request;
        request.url = c.url;
        request.urlPolicy = c.policy;
        request.totalTimeout = 5s;
        auto r = session.send(request);
        if (!c.expected) {
            ASSERT_TRUE(r) << c.url << ": " << r.error().message;
            EXPECT_EQ(r->body, "arrived") << c.url;
            EXPECT_EQ(targetHits.load(), 1) << c.url;
            continue;
        }
        ASSERT_FALSE(r) << c.url;
        EXPECT_EQ(r.error().kind, *c.expected) << c.url << ": " << r.error().message;
        // A hit count of 0 shows the redirect was judged before any request went to its target.
        EXPECT_EQ(targetHits.load(), 0) << c.url << ": nothing may be followed";
        // "pw" is the password in the user-information cases. Checking every case shows no error
        // message repeats it.
        EXPECT_EQ(r.error().message.find("pw"), std::string::npos) << "the error text holds no address";
    }
}

TEST(UrlPolicy, WebAddressesOnlyHttpsOrThisMachineAndNoUserInformation) {
    const UrlPolicy policy;
    struct Case {
        const char* url;
        std::optional<UrlPolicy::Refusal> expected;
    };
    for (const auto& c : std::vector<Case>{
             {"https://example.org/releases/1.2", std::nullopt},
             {"HTTPS://Example.ORG", std::nullopt},
             {"http://127.0.0.1:8080/feed", std::nullopt},
             {"http://127.9.9.9/", std::nullopt},
             {"http://[::1]:9/pulse", std::nullopt},
             {"http://localhost/x", std::nullopt},
             {"http://example.org/feed", UrlPolicy::Refusal::scheme},
             {"http://127.example.org/", UrlPolicy::Refusal::scheme},
             {"http://localhost.example.org/", UrlPolicy::Refusal::scheme},
             {"http://128.0.0.1/", UrlPolicy::Refusal::scheme},
             {"https://user:pw@example.org/", UrlPolicy::Refusal::userInfo},
             {"https://user@example.org/", UrlPolicy::Refusal::userInfo},
             {"http://:pw@127.0.0.1/", UrlPolicy::Refusal::userInfo},
             {"file:///etc/passwd", UrlPolicy::Refusal::malformed},
             {"ftp://example.org/x", UrlPolicy::Refusal::scheme},
             {"javascript:alert(1)", UrlPolicy::Refusal::malformed},
             {"example.org/page", UrlPolicy::Refusal::malformed},
             {"", UrlPolicy::Refusal::malformed},
         }) {
        EXPECT_EQ(policy.check(c.url), c.expected) << c.url;
    }
    // "../c" from /a/b climbs to the root and drops the query. "//other.org/x" keeps only the
    // base's scheme.
    EXPECT_EQ(UrlPolicy::resolved("https://example.org/a/b?q", "../c"), "https://example.org/c");
    EXPECT_EQ(UrlPolicy::resolved("https://example.org/a", "//other.org/x"), "https://other.org/x");
    // resolved does not apply the policy. An absolute file address comes back as given, and check
    // refuses it later.
    EXPECT_EQ(UrlPolicy::resolved("https://example.org/a", "file:///etc/passwd"), "file:///etc/passwd");

    // Hosts are compared ignoring case. Plain http to another host gets the scheme refusal rather
    // than host, so the scheme rule is tried first.
    const auto pinned = UrlPolicy::onlyHosts({"API.example.org"});
    EXPECT_TRUE(pinned.allows("https://api.example.org/v1"));
    EXPECT_EQ(pinned.check("https://cdn.example.org/v1"), UrlPolicy::Refusal::host);
    EXPECT_EQ(pinned.check("http://cdn.example.org/v1"), UrlPolicy::Refusal::scheme);
}
