/*
 * Tests for the cloud transcription engine, run against the fake provider from FakeProvider.h or,
 * for the byte-exact upload check, a one-shot plain socket server. The fixture builds engines that
 * read the key through a callback and report each call's outcome, an error or none, into a list
 * under a mutex. The engine takes its base URL from the standard defaults, which every
 * FakeProvider constructor repoints at its own server, so the newest provider receives the
 * requests. The tests cover the multipart upload, the mapping of each answer to one outcome and to
 * retries, cancellation, refusing to send without a usable key, shared ownership of session and
 * filter, warm-up timing and segment filtering.
 */
#include "Zeduv/Engines/GroqTranscriptionEngine.h"

#include "FakeProvider.h"
#include "kit/WAVWriter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <set>

using namespace std::chrono_literals;
using kit::CloudTranscriptionError;
using testsupport::FakeProvider;
using testsupport::Scripted;
using zeduv::GroqTranscriptionEngine;

namespace {

const std::string testKey = "gsk_test-key-0123456789";

// Fields are built in declaration order, so the provider, whose constructor sets the base URL,
// exists before any engine.
struct EngineFixture : ::testing::Test {
    FakeProvider provider;
    // Held by shared pointer because the engine keeps its own reference; the in-flight test drops
    // this one and checks that the engine's copy keeps the session alive.
    std::shared_ptr<platform::core::HttpSession> session =
        std::make_shared<platform::core::HttpSession>(platform::core::HttpSession::Options{400ms, 5s, "ZeduvTest"});
    // Shared for the same reason as the session: the in-flight test checks that the engine alone
    // keeps it alive.
    std::shared_ptr<const kit::HallucinationFilter> hallucinations = std::make_shared<kit::HallucinationFilter>(std::nullopt);
    // The value the engine's key callback returns; a test may reassign it before making an engine.
    kit::CloudKey key = std::optional(testKey);
    // The outcome callback can run on a thread other than the test's, as in the in-flight test, so
    // appends are locked.
    std::mutex outcomesMutex;
    std::vector<std::optional<CloudTranscriptionError>> outcomes;
    // 1600 samples, all 0.25; as PCM16 they make a WAV of 44 + 2 × 1600 = 3244 bytes.
    kit::AudioSamples samples = kit::AudioSamples(1600, 0.25f);

    // Defaults to the cloud thresholds; a case can pass its own session so that its connections
    // close before its server stops.
    std::unique_ptr<GroqTranscriptionEngine> makeEngine(kit::ConfidenceThresholds thresholds = kit::ConfidenceThresholds::cloud,
                                                        std::shared_ptr<platform::core::HttpSession> over = nullptr) {
        return std::make_unique<GroqTranscriptionEngine>(
            [this] { return key; }, over ? over : session, hallucinations, thresholds,
            [this](std::optional<CloudTranscriptionError> e) {
                std::lock_guard lock(outcomesMutex);
                outcomes.push_back(e);
            });
    }
    // Returns the text after "boundary=" in a recorded Content-Type, or an empty string when it is
    // not multipart.
    std::string boundaryOf(const testsupport::Recorded& r) {
        const std::string marker = "multipart/form-data; boundary=";
        return r.contentType.starts_with(marker) ? r.contentType.substr(marker.size()) : std::string();
    }
};

// One HTTP exchange over a plain socket, so that the request's bytes are seen exactly as
// they were sent.
class RawExchange {
public:
    // Binds loopback with port zero so the kernel picks a free port, which getsockname then reads
    // back; one connection is served on a background thread.
    explicit RawExchange(std::string answerBody) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, answerBody] { serve(answerBody); });
    }
    // Shutting the listener down wakes an accept that is still waiting, so the join cannot hang
    // when no client connected.
    ~RawExchange() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Filled by the serving thread: the request head through the blank line, and the bytes after
    // it.
    std::string head, body;

private:
    void serve(const std::string& answerBody) {
        int c = ::accept(listener_, nullptr, nullptr);
        if (c < 0) return;
        std::string data;
        char buffer[65536];
        std::size_t expected = std::string::npos;
        // Reads until the head is complete, then until Content-Length more bytes have arrived. The
        // header is found on a lowercased copy so its case does not matter; without it the
        // expected size is the head alone and the body stays empty.
        while (true) {
            auto end = data.find("\r\n\r\n");
            if (end != std::string::npos && expected == std::string::npos) {
                head = data.substr(0, end + 4);
                std::string lower = head;
                for (auto& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                auto at = lower.find("content-length:");
                // at + 15 skips the 15 characters of "content-length:", and stoul skips the space
                // before the digits.
                expected = end + 4 + (at == std::string::npos ? 0 : std::stoul(lower.substr(at + 15)));
            }
            if (expected != std::string::npos && data.size() >= expected) break;
            auto n = ::recv(c, buffer, sizeof buffer, 0);
            // A closed or failed connection ends the read with whatever has arrived.
            if (n <= 0) break;
            data.append(buffer, std::size_t(n));
        }
        if (expected != std::string::npos) body = data.substr(head.size());
        // An exact length with Connection: close lets the client finish reading without waiting
        // for more; MSG_NOSIGNAL keeps a client that has already gone from raising SIGPIPE.
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(answerBody.size()) + "\r\nConnection: close\r\n\r\n" + answerBody;
        ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(c);
    }
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace

TEST_F(EngineFixture, UploadsThePCM16FileAndReturnsTheText) {
    // One segment with a low no-speech probability, so the filter keeps it; the leading space is
    // trimmed from the result.
    RawExchange raw(R"({"text":" Hello world.","segments":[{"text":" Hello world.","no_speech_prob":0.01,"avg_logprob":-0.2}]})");
    // Overwrites the base URL the fixture's provider set, so the engine sends to the raw server.
    platform::core::Defaults::standard().setString("cloudAPIBaseURL", raw.base());
    auto engine = makeEngine();
    auto result = engine->transcribe(samples, "en", {"alpha", "beta"}, platform::core::CancellationToken());
    ASSERT_TRUE(result) << result.error().description();
    EXPECT_EQ(*result, "Hello world.");
    // A success reports exactly one outcome, and it is empty.
    EXPECT_EQ(outcomes, (std::vector<std::optional<CloudTranscriptionError>>{std::nullopt}));

    EXPECT_TRUE(raw.head.starts_with("POST /openai/v1/audio/transcriptions HTTP/1.1\r\n")) << raw.head;
    EXPECT_NE(raw.head.find("\r\nAuthorization: Bearer " + testKey + "\r\n"), std::string::npos) << raw.head;
    const std::string marker = "\r\nContent-Type: multipart/form-data; boundary=";
    const auto at = raw.head.find(marker);
    ASSERT_NE(at, std::string::npos) << raw.head;
    // The search for the line end starts two bytes past the match to skip the CR LF that opens the
    // marker; the boundary runs from after "boundary=" to that line end.
    const auto boundary = raw.head.substr(at + marker.size(), raw.head.find("\r\n", at + 2) - at - marker.size());
    ASSERT_TRUE(boundary.starts_with("zeduv-")) << boundary;
    EXPECT_EQ(boundary.size(), 42u);
    const auto wav = kit::WAVWriter::encodePCM16(samples);
    ASSERT_TRUE(wav);
    // 44 header bytes plus two bytes per sample.
    EXPECT_EQ(wav->size(), 44u + 2 * samples.size());
    const std::string part = "\r\nContent-Disposition: form-data; name=";
    // Parts in order: file, model, response_format, language, prompt. The vocabulary is joined
    // with ", " into the prompt, and the closing delimiter ends in "--" and CR LF.
    const std::string expected = "--" + boundary + part + "\"file\"; filename=\"audio.wav\"\r\n" +
                                 "Content-Type: audio/wav\r\n\r\n" + *wav + "\r\n" +
                                 "--" + boundary + part + "\"model\"\r\n\r\nwhisper-large-v3\r\n" +
                                 "--" + boundary + part + "\"response_format\"\r\n\r\nverbose_json\r\n" +
                                 "--" + boundary + part + "\"language\"\r\n\r\nen\r\n" +
                                 "--" + boundary + part + "\"prompt\"\r\n\r\nalpha, beta\r\n" +
                                 "--" + boundary + "--\r\n";
    // The index of the first differing byte, so a failure message shows where the two diverge and
    // the 80 bytes from there.
    std::size_t differ = 0;
    while (differ < std::min(raw.body.size(), expected.size()) && raw.body[differ] == expected[differ]) ++differ;
    EXPECT_TRUE(raw.body == expected) << "the upload differs from byte " << differ << " on (" << raw.body.size()
                                      << " bytes sent, " << expected.size() << " expected): "
                                      << raw.body.substr(differ, 80);
}

TEST_F(EngineFixture, EachAnswerMapsToOneOutcome) {
    struct Case {
        const char* name;
        std::vector<Scripted> answers;
        std::optional<CloudTranscriptionError> expected;
        std::size_t requests;
    };
    // Each case scripts the answers and states the single outcome and the number of requests. A
    // 429 or a 5xx gets at most one retry, a 429 only when its retry-after is above zero and not
    // beyond 5 s (3 s when absent). A 401, 403, 404, 413 or an unusable 200 is never retried, and
    // a stall or a dropped connection ends as offline after one request.
    const std::vector<Case> cases = {
        {"401", {{401, "{}"}}, CloudTranscriptionError::keyRejected, 1},
        {"403", {{403, "{}"}}, CloudTranscriptionError::keyRejected, 1},
        {"413 is not retried", {{413, "{}"}}, CloudTranscriptionError::clipTooLong, 1},
        {"429 twice", {{429, "{}", "0.01"}, {429, "{}", "0.01"}}, CloudTranscriptionError::providerLimit, 2},
        {"429 without retry-after waits 3 s and retries", {{429, "{}"}, {200, R"({"text":"ok"})"}}, std::nullopt, 2},
        {"429 with a pause beyond 5 s", {{429, "{}", "10"}}, CloudTranscriptionError::providerLimit, 1},
        {"429 with retry-after 0", {{429, "{}", "0"}}, CloudTranscriptionError::providerLimit, 1},
        {"500 twice", {{500, "{}", "0.01"}, {502, "{}"}}, CloudTranscriptionError::serverError, 2},
        {"404", {{404, "{}"}}, CloudTranscriptionError::serverError, 1},
        {"200 that is no transcript", {{200, "{}"}}, CloudTranscriptionError::badResponse, 1},
        {"a stalled answer", {{200, "{}", std::nullopt, 1200ms}}, CloudTranscriptionError::offline, 1},
        {"a dropped connection", {{200, "", std::nullopt, 0ms, true}}, CloudTranscriptionError::offline, 1},
    };
    for (const auto& c : cases) {
        // This provider repoints the base URL at its own server, so the fixture's provider
        // receives none of these requests.
        FakeProvider fresh;
        for (const auto& a : c.answers) fresh.add(a);
        // Cleared per case so the check below sees only this call's outcome.
        outcomes.clear();
        // Closed before the server stops, so that it need not wait out idle connections.
        auto caseSession = std::make_shared<platform::core::HttpSession>(
            platform::core::HttpSession::Options{400ms, 5s, "ZeduvTest"});
        auto engine = makeEngine(kit::ConfidenceThresholds::cloud, caseSession);
        auto result = engine->transcribe(samples, "", {}, platform::core::CancellationToken());
        if (!c.expected) {
            EXPECT_TRUE(result) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(GroqTranscriptionEngine::cloudError(result.error()), c.expected) << c.name;
            EXPECT_EQ(result.error().domain, "cloud") << c.name;
        }
        // Exactly one outcome per call, even when two requests were made.
        EXPECT_EQ(outcomes, (std::vector<std::optional<CloudTranscriptionError>>{c.expected})) << c.name;
        EXPECT_EQ(fresh.received().size(), c.requests) << c.name;
    }
}

TEST_F(EngineFixture, ARetryAfterAServerErrorIsANewRequestWithANewBoundary) {
    // A 503 and then a success: the engine waits, resends, and reports only the final success.
    provider.add({503, R"({"error":"busy"})"});
    provider.add({200, R"({"text":"second"})"});
    auto engine = makeEngine(kit::ConfidenceThresholds{false});
    const auto start = std::chrono::steady_clock::now();
    auto result = engine->transcribe(samples, "auto", {}, platform::core::CancellationToken());
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "second");
    // A retry after a server error waits at least 500 ms.
    EXPECT_GE(took, 500ms);  // the server pause
    EXPECT_EQ(outcomes, (std::vector<std::optional<CloudTranscriptionError>>{std::nullopt}));
    auto requests = provider.received();
    ASSERT_EQ(requests.size(), 2u);
    // Each request builds a new multipart body with its own boundary, while the parts themselves
    // match.
    EXPECT_NE(boundaryOf(requests[0]), boundaryOf(requests[1]));
    EXPECT_EQ(requests[0].body, requests[1].body);  // the same file, model and format
    // "auto" as the language leaves the language part out of the form.
    EXPECT_EQ(requests[0].body.find("language="), std::string::npos);
}

TEST_F(EngineFixture, ACancelledCallIsNotAFailure) {
    // The answer is held back 1000 ms, so the cancel at 100 ms lands while the request is in
    // flight.
    provider.add({200, R"({"text":"late"})", std::nullopt, 1000ms});
    auto engine = makeEngine();
    platform::core::CancellationToken token;
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        token.cancel();
    });
    auto result = engine->transcribe(samples, "en", {}, token);
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isCancelled());
    EXPECT_TRUE(outcomes.empty()) << "a cancelled call reports no outcome";

    // Cancelled during the retry pause: no retry and no outcome either.
    FakeProvider fresh;
    // A 429 with a 2 s retry-after, so the cancel at 200 ms falls inside the pause; this new
    // provider repoints the base URL, so the same engine sends to it.
    fresh.add({429, "{}", "2"});
    platform::core::CancellationToken pauseToken;
    std::thread pauseCanceller([&] {
        std::this_thread::sleep_for(200ms);
        pauseToken.cancel();
    });
    auto paused = engine->transcribe(samples, "en", {}, pauseToken);
    pauseCanceller.join();
    ASSERT_FALSE(paused);
    EXPECT_TRUE(paused.error().isCancelled());
    // Only the first request reached the server: cancelling during the pause also stopped the
    // retry.
    EXPECT_EQ(fresh.received().size(), 1u);
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(EngineFixture, WithoutAUsableKeyNothingIsSent) {
    struct Case {
        const char* name;
        kit::CloudKey key;
        CloudTranscriptionError expected;
    };
    // Neither a missing key nor one with a line break inside is sent; both report keyRejected,
    // while a locked keyring reports keyringLocked instead.
    const Case cases[] = {
        {"no key", std::nullopt, CloudTranscriptionError::keyRejected},
        {"a line break inside", std::optional<std::string>("gsk_test\r\nX-Other: 1"), CloudTranscriptionError::keyRejected},
        {"a locked keyring is not a rejection", kit::CloudKey::locked(), CloudTranscriptionError::keyringLocked},
    };
    for (const auto& c : cases) {
        // The engine's key callback returns this value, which is set before the engine is made.
        key = c.key;
        outcomes.clear();
        auto engine = makeEngine();
        auto result = engine->transcribe(samples, "en", {}, platform::core::CancellationToken());
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(GroqTranscriptionEngine::cloudError(result.error()), c.expected) << c.name;
        EXPECT_EQ(outcomes, (std::vector<std::optional<CloudTranscriptionError>>{c.expected})) << c.name;
        // The warm-up is skipped too when there is no usable key.
        engine->warmSession();
        // The fixture's provider is the current target, so an empty record shows that neither call
        // sent anything.
        EXPECT_TRUE(provider.received().empty()) << c.name;
    }
}

// A key stored with a trailing line break (printf '...\n' | secret-tool store ...) is sent
// without it.
TEST_F(EngineFixture, AStoredLineBreakStaysOutOfTheHeader) {
    // The trailing newline is trimmed before the key goes into the Authorization header.
    key = std::optional(testKey + "\n");
    auto engine = makeEngine();
    EXPECT_TRUE(engine->transcribe(samples, "en", {}, platform::core::CancellationToken()));
    ASSERT_EQ(provider.received().size(), 1u);
    EXPECT_EQ(provider.received()[0].authorization, "Bearer " + testKey);
}

// The engine shares the session and the filter: a request still running when every other
// owner has let go (the application quitting) finishes on live objects. Run under
// AddressSanitizer to see the difference.
TEST_F(EngineFixture, ARequestInFlightKeepsTheSessionAndTheFilterAlive) {
    // The answer waits until everyone else has let go (no timing assumption under load).
    std::promise<void> release;
    // The fake waits on this shared future, for at most 30 s, before it answers, so the answer is
    // held until release is set.
    provider.add({200, R"({"text":" late","segments":[{"text":" late","no_speech_prob":0.01,"avg_logprob":-0.2}]})",
                  std::nullopt, 0ms, false, release.get_future().share()});
    auto engine = makeEngine();
    std::weak_ptr<platform::core::HttpSession> sessionSeen = session;
    std::weak_ptr<const kit::HallucinationFilter> filterSeen = hallucinations;
    std::promise<kit::TranscriptionResult> answer;
    // The engine moves into the thread's callable as a shared_ptr, making that callable its last
    // owner. When the thread ends, the engine goes, and with it the last references to the session
    // and the filter.
    std::thread request([engine = std::shared_ptr<GroqTranscriptionEngine>(std::move(engine)), &answer, this] {
        answer.set_value(engine->transcribe(samples, "en", {}, platform::core::CancellationToken()));
    });
    // Everyone else lets go while the answer is on its way.
    for (int i = 0; i < 2000 && provider.received().empty(); ++i) std::this_thread::sleep_for(5ms);
    session.reset();
    hallucinations.reset();
    // The engine still holds the session after the fixture's reference is gone.
    EXPECT_FALSE(sessionSeen.expired());
    release.set_value();
    auto result = answer.get_future().get();
    request.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "late");
    EXPECT_TRUE(sessionSeen.expired()) << "the last owner was the request";
    EXPECT_TRUE(filterSeen.expired());
}

TEST_F(EngineFixture, WarmUpRuleAndTheConnectionItOpens) {
    auto engine = makeEngine();
    // A fixed wall-clock start, 50 years of hours past the epoch, moved by hand below through the
    // injected clock.
    auto now = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50));
    engine->setWallClock([&] { return now; });

    // The first warm-up sends a GET to the models endpoint with the key; the second, 10 s later,
    // sends nothing.
    engine->warmSession();
    now += 10s;
    engine->warmSession();  // 10 s later: nothing
    ASSERT_EQ(provider.received().size(), 1u);
    const auto warm = provider.received()[0];
    EXPECT_EQ(warm.method, "GET");
    EXPECT_EQ(warm.path, "/openai/v1/models");
    EXPECT_EQ(warm.authorization, "Bearer " + testKey);

    ASSERT_TRUE(engine->transcribe(samples, "en", {}, platform::core::CancellationToken()));
    auto requests = provider.received();
    ASSERT_EQ(requests.size(), 2u);
    // The same client port on the server side means the upload went over the connection the
    // warm-up opened.
    EXPECT_EQ(requests[1].remotePort, warm.remotePort) << "the upload reuses the warmed connection";

    // The upload restarts the timer as well: measured from the first warm-up, 130 s would have
    // passed here. One more second triggers a request, so the gap must exceed 120 s.
    now += 120s;
    engine->warmSession();  // exactly 120 s after the upload: nothing
    EXPECT_EQ(provider.received().size(), 2u);
    now += 1s;
    engine->warmSession();  // 121 s: one request
    EXPECT_EQ(provider.received().size(), 3u);

    now -= 1h;  // the clock was set back: the last request lies in the future
    engine->warmSession();
    // A last request that lies in the future does not hold back the warm-up; it sends again.
    EXPECT_EQ(provider.received().size(), 4u);
    EXPECT_TRUE(outcomes.size() == 1u && !outcomes[0]) << "warm-ups report nothing";
}

TEST_F(EngineFixture, FiltersSegmentsOrTheWholeText) {
    struct Case {
        const char* body;
        bool enabled;
        std::string expected;
    };
    // When segments are present, the top-level text is not used; the segment with 0.95 no-speech
    // probability is dropped and the one with 0.1 kept.
    const std::vector<Case> cases = {
        // Segments decide: the whole text is ignored, the no-speech segment is dropped.
        {R"({"text":"IGNORED","segments":[{"text":" Keep this.","no_speech_prob":0.1},{"text":" thanks for watching","no_speech_prob":0.95}]})",
         true, "Keep this."},
        // No segments, or an empty list: the whole text goes through the filter.
        {R"({"text":"thanks for watching"})", true, ""},
        {R"({"text":"thanks for watching","segments":[]})", true, ""},
        {R"({"text":"Real words here."})", true, "Real words here."},
        // Filtering off: the text unchanged.
        {R"({"text":" thanks for watching","segments":[{"text":"x","no_speech_prob":0.99}]})", false, " thanks for watching"},
    };
    for (const auto& c : cases) {
        provider.add({200, c.body});
        auto thresholds = kit::ConfidenceThresholds::cloud;
        // With filtering off, the raw top-level text comes back with its leading space and the
        // segments are not consulted, unlike the trimmed result when filtering is on.
        thresholds.enabled = c.enabled;
        auto engine = makeEngine(thresholds);
        auto result = engine->transcribe(samples, "en", {}, platform::core::CancellationToken());
        ASSERT_TRUE(result) << c.body;
        EXPECT_EQ(*result, c.expected) << c.body;
    }
}
