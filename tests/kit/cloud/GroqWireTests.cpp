/*
 * Tests for the wire format of the cloud calls. They cover the key shape check, the multipart
 * upload body, decoding of transcript and chat replies, the maps from status to error, the chat
 * request body, checks on the configured API base address with the URLs and requests built from
 * it, and the per-request caps on answer size against a local fake server. Some tests swap the
 * standard defaults for an in-memory store, so the address setting can be changed without touching
 * real settings.
 */
#include "kit/GroqWire.h"

#include "platform/core/Defaults.h"
#include "platform/core/Json.h"
#include "platform/core/http/FakeServer.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace kit;
using platform::core::Json;

TEST(GroqWire, LooksLikeKey) {
    // A key must start with the lowercase prefix and have at least 9 characters after it, once
    // white space around it, Unicode spaces and separators included, is trimmed.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"gsk_12345678", false},          // prefix + 8: 12 characters
        {"gsk_123456789", true},          // prefix + 9
        {"  gsk_123456789\n", true},      // pasted with blanks and a line break
        {"\u00a0gsk_123456789\u2028", true},  // Unicode white space trims too
        {"GSK_123456789", false},         // the prefix is case sensitive
        {"xgsk_123456789", false},
        {"", false},
        {"   \n", false},
        {"gsk_", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(GroqWire::looksLikeKey(text), expected) << text;
}

TEST(GroqWire, MultipartBodyByteForByte) {
    // The fake audio holds a zero byte, CR LF and a run of dashes, so the body must copy it as raw
    // bytes. The explicit length of 12 keeps everything after the zero byte.
    const std::string wav("RIFF\x00\x01\r\n--zz", 12);
    const std::string b = "zeduv-0F8F1C2A-8F4B-4C3D-9E2A-1B2C3D4E5F60";
    // The parts come in a fixed order: file, model, response format, language, prompt. Each starts
    // with the boundary line and ends with CR LF, and the body ends with the closing boundary.
    const std::string expected =
        "--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
        "Content-Type: audio/wav\r\n"
        "\r\n" + wav + "\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nwhisper-large-v3\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\nverbose_json\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nru\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\nalpha, beta\r\n" +
        "--" + b + "--\r\n";
    EXPECT_EQ(GroqWire::multipartBody(wav, "ru", "alpha, beta", b), expected);
}

TEST(GroqWire, MultipartBodyLeavesOutAutoLanguageAndEmptyPrompt) {
    const std::string b = "zeduv-B";
    // Counts only the opening boundaries. The closing one has two dashes where CR LF would follow,
    // so it is not counted.
    auto parts = [&](const std::string& body) {
        std::size_t n = 0;
        for (auto at = body.find("--" + b + "\r\n"); at != std::string::npos; at = body.find("--" + b + "\r\n", at + 1)) ++n;
        return n;
    };
    struct Case {
        std::string language;
        std::string prompt;
        std::size_t parts;
        bool hasLanguage;
    };
    // The three fixed parts are file, model and response format. Language is left out when it is
    // empty or exactly lowercase auto, so Auto is still sent. The prompt adds a part only when it
    // is not empty.
    for (const auto& c : std::vector<Case>{{"auto", "", 3, false}, {"", "", 3, false}, {"Auto", "", 4, true},
                                          {"de", "", 4, true}, {"auto", "x", 4, false}}) {
        const auto body = GroqWire::multipartBody("W", c.language, c.prompt, b);
        EXPECT_EQ(parts(body), c.parts) << c.language << "/" << c.prompt;
        EXPECT_EQ(body.find("name=\"language\"\r\n\r\n" + c.language + "\r\n") != std::string::npos, c.hasLanguage)
            << c.language;
        EXPECT_TRUE(body.ends_with("--" + b + "--\r\n"));
    }
    // A boundary is the prefix plus 36 more characters, 42 in all, and two calls give different
    // values.
    const auto boundary = GroqWire::makeBoundary();
    EXPECT_TRUE(boundary.starts_with("zeduv-"));
    EXPECT_EQ(boundary.size(), 42u);
    EXPECT_NE(boundary, GroqWire::makeBoundary());
}

TEST(GroqWire, DecodeTranscript) {
    // A bare text decodes with no segment list and with groq as the source.
    auto plain = GroqWire::decodeTranscript(R"({"text":"hi"})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (CloudTranscript{"hi", std::nullopt, "groq"}));

    // An empty segment list stays distinct from having no list, so the two transcripts compare
    // unequal.
    auto emptyList = GroqWire::decodeTranscript(R"({"text":"hi","segments":[]})");
    ASSERT_TRUE(emptyList);
    EXPECT_EQ(emptyList->segments, std::vector<TranscriptSegment>{});
    EXPECT_NE(*emptyList, *plain);

    // A null list decodes as no list, and unknown fields are ignored.
    auto nullList = GroqWire::decodeTranscript(R"({"text":"hi","segments":null,"x_groq":{"id":"1"}})");
    ASSERT_TRUE(nullList);
    EXPECT_FALSE(nullList->segments);

    auto full = GroqWire::decodeTranscript(
        R"({"text":" a b","language":"en","segments":[{"text":" a","avg_logprob":-0.25,"no_speech_prob":0.5,"id":0},{"text":" b"}]})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->text, " a b");
    ASSERT_TRUE(full->segments);
    // Segments map to text, no-speech probability and average log probability. Missing numbers
    // default to 0, and the id field is ignored.
    EXPECT_EQ(*full->segments, (std::vector<TranscriptSegment>{{" a", 0.5f, -0.25f}, {" b", 0.0f, 0.0f}}));

    // The whole decode fails for a missing or non-string text, a top level that is not an object,
    // a segment without text, or segments given as an object instead of a list.
    for (const char* bad : {"{}", "not json", R"({"text":5})", R"(["text"])",
                            R"({"text":"a","segments":[{"avg_logprob":-1}]})", R"({"text":"a","segments":{}})"})
        EXPECT_FALSE(GroqWire::decodeTranscript(bad)) << bad;
}

TEST(GroqWire, DecodeChatContent) {
    // Content comes from the first choice's message. No choices, a missing message, missing
    // content or null content gives no result.
    EXPECT_EQ(GroqWire::decodeChatContent(R"({"choices":[{"message":{"role":"assistant","content":"Hi."}}]})"), "Hi.");
    for (const char* none : {R"({"choices":[]})", "not json", "{}", R"({"choices":[{}]})",
                             R"({"choices":[{"message":{}}]})", R"({"choices":[{"message":{"content":null}}]})"})
        EXPECT_FALSE(GroqWire::decodeChatContent(none)) << none;
}

TEST(GroqWire, StatusMaps) {
    using E = CloudTranscriptionError;
    using F = FormattingCloudError;
    struct Case {
        int status;
        std::optional<E> transcription;
        std::optional<F> formatting;
    };
    // Statuses 200 to 299 map to no error, 401 and 403 to a rejected key, and 429 to a limit. 413
    // means the clip is too long for transcription but is a plain server error for formatting.
    // Everything else, redirects and 0 included, is a server error.
    const std::vector<Case> cases = {
        {200, {}, {}},
        {204, {}, {}},
        {299, {}, {}},
        {401, E::keyRejected, F::keyRejected},
        {403, E::keyRejected, F::keyRejected},
        {413, E::clipTooLong, F::server},
        {429, E::providerLimit, F::providerLimit},
        {500, E::serverError, F::server},
        {503, E::serverError, F::server},
        {404, E::serverError, F::server},
        {302, E::serverError, F::server},
        {100, E::serverError, F::server},
        {0, E::serverError, F::server},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GroqWire::mapStatus(c.status), c.transcription) << c.status;
        EXPECT_EQ(GroqWire::mapFormattingStatus(c.status), c.formatting) << c.status;
    }
}

TEST(GroqWire, ChatBody) {
    // The body has exactly four fields. The user text is wrapped in transcript tags, each on its
    // own line.
    auto json = platform::core::JsonText::parse(GroqWire::chatBody("Be brief.", "hello there"));
    ASSERT_TRUE(json);
    EXPECT_EQ(json->size(), 4u);
    EXPECT_EQ((*json)["model"], "openai/gpt-oss-120b");
    EXPECT_EQ((*json)["temperature"], 0.1);
    EXPECT_EQ((*json)["reasoning_effort"], "low");
    EXPECT_EQ((*json)["messages"], Json::parse(R"([{"role":"system","content":"Be brief."},
        {"role":"user","content":"<transcript>\nhello there\n</transcript>"}])"));
}

TEST(GroqWire, AddressesFollowTheSettingButNeverSendAKeyInTheClearToAnotherHost) {
    using P = CloudAddressProblem;
    // Plain http is allowed only for a loopback host, however it is written: 127.x addresses,
    // localhost in any case, and ::1 in short or long form. A host that merely starts with a
    // loopback address is not loopback. A path beyond one trailing slash, a query or fragment,
    // user info, another scheme, an empty host, inner spaces or leading blanks each give their own
    // problem.
    const std::vector<std::pair<std::string, std::optional<P>>> bases = {
        {"https://api.groq.com", {}},        {"https://proxy.example:8443", {}}, {"http://127.0.0.1:8080", {}},
        {"http://localhost:1", {}},          {"http://[::1]:9", {}},             {"http://127.0.0.1:4321/", {}},
        {"http://api.groq.com", P::plainHTTP}, {"http://cloud.invalid:9", P::plainHTTP},
        {"http://127.0.0.1.evil.com", P::plainHTTP}, {"https://a/b", P::path},
        {"http://127.0.0.1:8000/v1", P::path}, {"https://host?x", P::path},    {"https://host#x", P::path},
        {"https://host//", P::path},         {"ftp://127.0.0.1", P::malformed},  {"https://user@host", P::userInfo},
        {"http://user:pw@127.0.0.1:1", P::userInfo}, {"https://", P::malformed}, {"", P::malformed},
        {"https://a b", P::malformed},       {" https://host", P::malformed},
        // This machine however it is written, as every other address of the application.
        {"http://127.0.0.2:8080", {}},       {"http://LOCALHOST:8080", {}},      {"http://[0:0:0:0:0:0:0:1]:8080", {}},
        {"http://128.0.0.1:8080", P::plainHTTP}, {"http://[::2]:8080", P::plainHTTP},
    };
    for (const auto& [base, problem] : bases) {
        EXPECT_EQ(GroqWire::apiBaseProblem(base), problem) << base;
        EXPECT_EQ(GroqWire::isUsableAPIBase(base), !problem) << base;
    }

    // The defaults are swapped for an in-memory store, so the setting starts unset.
    platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
    auto& defaults = platform::core::Defaults::standard();
    EXPECT_EQ(GroqWire::modelsURL().value(), "https://api.groq.com/openai/v1/models") << "unset";
    defaults.setString("cloudAPIBaseURL", "");
    EXPECT_EQ(GroqWire::modelsURL().value(), "https://api.groq.com/openai/v1/models") << "empty names no host";
    defaults.setString("cloudAPIBaseURL", "http://127.0.0.1:4321/");
    // A single trailing slash on the base is dropped before the API path is appended.
    EXPECT_EQ(GroqWire::modelsURL().value(), "http://127.0.0.1:4321/openai/v1/models");
    EXPECT_EQ(GroqWire::transcriptionURL().value(), "http://127.0.0.1:4321/openai/v1/audio/transcriptions");
    EXPECT_EQ(GroqWire::chatURL().value(), "http://127.0.0.1:4321/openai/v1/chat/completions");
    for (const char* loopback : {"http://127.0.0.2:8080", "http://LOCALHOST:8080", "http://[0:0:0:0:0:0:0:1]:8080"}) {
        defaults.setString("cloudAPIBaseURL", loopback);
        EXPECT_EQ(GroqWire::modelsURL().value(), std::string(loopback) + "/openai/v1/models") << "used as given";
    }
    // A setting that cannot be used gives no address and no request at all, never the default's.
    const auto unusable = [](const GroqWire::Addressed<std::string>& url) { return url ? url.value() : "no address"; };
    // A setting value that is not a string counts as malformed.
    for (const auto& [value, problem] : std::vector<std::pair<platform::core::DefaultsValue, P>>{
             {std::string("http://cloud.invalid:9"), P::plainHTTP},
             {std::string("http://127.0.0.1:8000/v1"), P::path},
             {std::int64_t{8000}, P::malformed}}) {
        defaults.set("cloudAPIBaseURL", value);
        for (const auto& url : {GroqWire::modelsURL(), GroqWire::transcriptionURL(), GroqWire::chatURL()}) {
            EXPECT_EQ(unusable(url), "no address");
            if (!url) {
                EXPECT_EQ(url.error(), problem);
            }
        }
        EXPECT_FALSE(GroqWire::modelsRequest("gsk_key"));
        EXPECT_FALSE(GroqWire::transcriptionRequest("gsk_key", "WAV", "", "", "zeduv-X"));
        EXPECT_FALSE(GroqWire::chatRequest("gsk_key", "Be brief.", "hello"));
    }
    defaults.remove("cloudAPIBaseURL");

    // With the setting removed, requests go to the default base again.
    auto request = GroqWire::transcriptionRequest("gsk_key", "WAV", "", "", "zeduv-X").value();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://api.groq.com/openai/v1/audio/transcriptions");
    EXPECT_EQ(request.headers.value("authorization"), "Bearer gsk_key");
    EXPECT_EQ(request.headers.value("content-type"), "multipart/form-data; boundary=zeduv-X");
    EXPECT_FALSE(request.stallTimeout);  // the session's limits apply
    // The key follows Bearer exactly as given, with its surrounding spaces kept, and header lookup
    // ignores case.
    EXPECT_EQ(GroqWire::modelsRequest(" k ").value().headers.value("Authorization"), "Bearer  k ");
}

// Each request carries its own cap on the answer. The session here allows far more, so only
// the request's cap can refuse.
TEST(GroqWire, EachRequestRefusesAnAnswerOverItsOwnCap) {
    testsupport::FakeServer server;
    // Each handler answers with answerBytes bytes, which the loop sets before every send. It is
    // atomic because the handler runs inside the server while the test thread writes it.
    std::atomic<std::size_t> answerBytes = 0;
    auto answer = [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(answerBytes, 'x'), "application/json");
    };
    server.server.Get("/openai/v1/models", answer);
    server.server.Post("/openai/v1/audio/transcriptions", answer);
    server.server.Post("/openai/v1/chat/completions", answer);
    server.start();
    platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
    // The API base setting points at the fake server, so every request built below goes there.
    platform::core::Defaults::standard().setString(std::string(GroqWire::apiBaseSetting), server.base());
    platform::core::HttpSession::Options options;
    // The session's own cap is 64 MiB, far above any request's cap.
    options.maxBodyBytes = 64u << 20;
    platform::core::HttpSession session(options);

    struct Case {
        const char* what;
        platform::core::HttpRequest request;
        std::uint64_t cap;
    };
    const std::vector<Case> cases = {
        {"models", GroqWire::modelsRequest("gsk_key").value(), GroqWire::modelsAnswerLimit},
        {"transcript", GroqWire::transcriptionRequest("gsk_key", "WAV", "", "", "zeduv-X").value(),
         GroqWire::transcriptionAnswerLimit},
        {"chat", GroqWire::chatRequest("gsk_key", "Be brief.", "hello").value(), GroqWire::chatAnswerLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One byte over the request's cap must fail as tooLarge, while exactly the cap must arrive
        // whole.
        answerBytes = c.cap + 1;
        auto over = session.send(c.request);
        EXPECT_FALSE(over);
        if (!over) {
            EXPECT_EQ(over.error().kind, platform::core::HttpError::Kind::tooLarge);
        }
        answerBytes = c.cap;
        auto at = session.send(c.request);
        EXPECT_TRUE(at);
        if (at) {
            EXPECT_EQ(at->body.size(), c.cap);
        }
    }
    // Fresh in-memory defaults, so the fake server's address does not stay set for later tests.
    platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
}
