/*
 * Builds the cloud requests and reads their answers. The API base comes from the settings store
 * and is checked by apiBaseProblem; endpoint appends a fixed path to it. Each request builder
 * starts from baseRequest, which sets the bearer header and the answer size limit, and then adds a
 * body from multipartBody or chatBody. A base that cannot be used makes every address and request
 * fail with its problem instead of another host being chosen. decodeTranscript and
 * decodeChatContent read the answers, and the two status maps turn HTTP statuses into error kinds.
 */
#include "kit/GroqWire.h"

#include "kit/CloudKey.h"
#include "platform/core/Defaults.h"
#include "platform/core/Json.h"
#include "platform/core/Text.h"
#include "platform/core/UrlPolicy.h"


namespace kit::GroqWire {

using platform::core::Error;
using platform::core::Json;

namespace {

// One text part with no filename and no content type: the boundary line, the disposition header, a
// blank line, then the value exactly as given, ended by CR LF.
void appendField(std::string& out, std::string_view boundary, std::string_view name, std::string_view value) {
    out += "--";
    out += boundary;
    out += "\r\nContent-Disposition: form-data; name=\"";
    out += name;
    out += "\"\r\n\r\n";
    out += value;
    out += "\r\n";
}

// The parts shared by all three requests: method, full URL, the key as a bearer token and the cap
// on the answer body; the callers add content type and body.
platform::core::HttpRequest baseRequest(std::string method, std::string url, std::string_view key,
                                        std::uint64_t answerLimit) {
    platform::core::HttpRequest r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.headers.set("Authorization", bearer(key));
    r.maxBodyBytes = answerLimit;
    return r;
}

Addressed<std::string> endpoint(std::string_view path) {
    auto base = apiBase();
    if (!base) return platform::core::unexpected(base.error());
    return *base + std::string(path);
}

// A missing or null field gives nullopt and leaves ok alone, a non-number clears ok, and a number
// is narrowed from double to float. Because ok is only ever cleared, one flag can gather the
// result for several fields.
std::optional<float> numberField(const Json& object, const char* name, bool& ok) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_number()) {
        ok = false;
        return std::nullopt;
    }
    return static_cast<float>(it->get<double>());
}

}  // namespace

std::optional<CloudAddressProblem> apiBaseProblem(std::string_view base) {
    std::string_view rest = base;
    if (rest.starts_with("https://")) rest.remove_prefix(8);
    else if (rest.starts_with("http://")) rest.remove_prefix(7);
    else return CloudAddressProblem::malformed;
    if (rest.ends_with('/')) rest.remove_suffix(1);
    if (rest.empty()) return CloudAddressProblem::malformed;
    // Refuses blanks, control characters, backslashes and every byte of 0x7F or above, which
    // includes every byte of a non-ASCII host written in UTF-8.
    for (unsigned char c : rest)
        if (c <= ' ' || c == '\\' || c >= 0x7F) return CloudAddressProblem::malformed;
    // A host and port only: the paths of the endpoints are added to it.
    const auto pathAt = rest.find_first_of("/?#");
    if (rest.substr(0, pathAt).find('@') != std::string_view::npos) return CloudAddressProblem::userInfo;
    if (pathAt != std::string_view::npos) return CloudAddressProblem::path;
    // https anywhere, plain http only to this machine: the rule of every other address.
    const auto refusal = platform::core::UrlPolicy().check(base);
    if (!refusal) return std::nullopt;
    switch (*refusal) {
    // Since the scheme is already http or https, a scheme refusal is reported as plainHTTP.
    case platform::core::UrlPolicy::Refusal::scheme: return CloudAddressProblem::plainHTTP;
    case platform::core::UrlPolicy::Refusal::userInfo: return CloudAddressProblem::userInfo;
    // Host and malformed refusals, and any value the switch does not list, end as malformed below.
    case platform::core::UrlPolicy::Refusal::malformed:
    case platform::core::UrlPolicy::Refusal::host: break;
    }
    return CloudAddressProblem::malformed;
}

bool isUsableAPIBase(std::string_view base) { return !apiBaseProblem(base); }

// There are three cases: no stored object gives the default; a stored value that is not a string
// is malformed; an empty string also gives the default. Any other value is checked and returned
// without its trailing slash.
Addressed<std::string> apiBase(const platform::core::Defaults& defaults) {
    const std::string setting(apiBaseSetting);
    if (!defaults.object(setting)) return std::string(defaultAPIBase);
    const auto configured = defaults.string(setting);
    if (!configured) return platform::core::unexpected(CloudAddressProblem::malformed);
    if (configured->empty()) return std::string(defaultAPIBase);
    if (auto problem = apiBaseProblem(*configured)) return platform::core::unexpected(*problem);
    std::string base = *configured;
    if (base.ends_with('/')) base.pop_back();
    return base;
}

Addressed<std::string> apiBase() { return apiBase(platform::core::Defaults::standard()); }

Addressed<std::string> modelsURL() { return endpoint("/openai/v1/models"); }
Addressed<std::string> transcriptionURL() { return endpoint("/openai/v1/audio/transcriptions"); }
Addressed<std::string> chatURL() { return endpoint("/openai/v1/chat/completions"); }

// Counts grapheme clusters, not bytes, so the prefix followed by 9 more characters, 13 in all, is
// the shortest text accepted. Only the trimmed copy is tested.
bool looksLikeKey(std::string_view text) {
    const std::string key = platform::core::Text::trimmed(text);
    return key.starts_with(keyPrefix) && !CloudKey::hasControlCharacter(key) &&
           platform::core::Text::graphemeCount(key) > platform::core::Text::graphemeCount(keyPrefix) + 8;
}

std::string bearer(std::string_view key) { return "Bearer " + std::string(key); }

// The reserve covers the audio plus a kilobyte for the headers and fields; a longer prompt makes
// the string grow again.
std::string multipartBody(std::string_view wav, std::string_view language, std::string_view prompt,
                          std::string_view boundary) {
    std::string out;
    out.reserve(wav.size() + 1024);
    out += "--";
    out += boundary;
    // The audio part comes first, with its own filename and content type; the text fields follow
    // through appendField.
    out += "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n";
    out += "Content-Type: audio/wav\r\n\r\n";
    out += wav;
    out += "\r\n";
    appendField(out, boundary, "model", transcriptionModel);
    appendField(out, boundary, "response_format", "verbose_json");
    // An empty language, or exactly "auto", sends no language field; "Auto" or "en" is sent as
    // given.
    if (!language.empty() && language != "auto") appendField(out, boundary, "language", language);
    if (!prompt.empty()) appendField(out, boundary, "prompt", prompt);
    // The closing delimiter is the boundary followed by two hyphens.
    out += "--";
    out += boundary;
    out += "--\r\n";
    return out;
}

std::string makeBoundary() { return platform::core::makeMultipartBoundary(boundaryPrefix); }

// The model, temperature and reasoning effort are fixed constants; only the system prompt and the
// transcript text change from call to call.
std::string chatBody(std::string_view systemPrompt, std::string_view text) {
    Json body = Json::object();
    body["model"] = std::string(formattingModel);
    body["temperature"] = 0.1;
    body["reasoning_effort"] = "low";
    body["messages"] = Json::array({
        Json{{"role", "system"}, {"content", std::string(systemPrompt)}},
        Json{{"role", "user"}, {"content", "<transcript>\n" + std::string(text) + "\n</transcript>"}},
    });
    return platform::core::JsonText::encode(body);
}

// Each builder returns the address problem before any request exists, so these functions never
// give back a request that carries the key to an address that cannot be used.
Addressed<platform::core::HttpRequest> modelsRequest(std::string_view key) {
    auto url = modelsURL();
    if (!url) return platform::core::unexpected(url.error());
    return baseRequest("GET", std::move(*url), key, modelsAnswerLimit);
}

Addressed<platform::core::HttpRequest> transcriptionRequest(std::string_view key, std::string_view wav,
                                                            std::string_view language, std::string_view prompt,
                                                            std::string_view boundary) {
    auto url = transcriptionURL();
    if (!url) return platform::core::unexpected(url.error());
    auto r = baseRequest("POST", std::move(*url), key, transcriptionAnswerLimit);
    // The header and the body must name the same boundary, so both take it from the one argument.
    r.headers.set("Content-Type", platform::core::multipartContentType(boundary));
    r.body = multipartBody(wav, language, prompt, boundary);
    return r;
}

Addressed<platform::core::HttpRequest> chatRequest(std::string_view key, std::string_view systemPrompt,
                                                   std::string_view text) {
    auto url = chatURL();
    if (!url) return platform::core::unexpected(url.error());
    auto r = baseRequest("POST", std::move(*url), key, chatAnswerLimit);
    r.headers.set("Content-Type", "application/json");
    r.body = chatBody(systemPrompt, text);
    return r;
}

// Every failure uses error code 1, and its message names the first problem found. Segments are
// optional: when they are missing or null, transcript.segments is not set, while an empty list
// sets it to empty.
platform::core::Expected<CloudTranscript, Error> decodeTranscript(std::string_view data) {
    auto fail = [](std::string message) { return platform::core::unexpected(Error{1, std::move(message)}); };
    auto json = platform::core::JsonText::parse(std::string(data));
    if (!json) return fail("the answer is not JSON");
    if (!json->is_object()) return fail("the answer is not a JSON object");
    auto text = json->find("text");
    if (text == json->end() || !text->is_string()) return fail("the answer has no \"text\"");

    CloudTranscript transcript;
    transcript.text = text->get<std::string>();
    transcript.provider = std::string(provider);
    auto segments = json->find("segments");
    if (segments != json->end() && !segments->is_null()) {
        if (!segments->is_array()) return fail("\"segments\" is not a list");
        std::vector<TranscriptSegment> list;
        list.reserve(segments->size());
        for (const auto& s : *segments) {
            if (!s.is_object()) return fail("a segment is not an object");
            auto segmentText = s.find("text");
            if (segmentText == s.end() || !segmentText->is_string()) return fail("a segment has no \"text\"");
            bool ok = true;
            // Both fields share ok, so a non-number in either fails the whole answer. A missing or
            // null number reads as 0.
            const float noSpeech = numberField(s, "no_speech_prob", ok).value_or(0.0f);
            const float logprob = numberField(s, "avg_logprob", ok).value_or(0.0f);
            if (!ok) return fail("a segment number is not a number");
            list.push_back(TranscriptSegment{segmentText->get<std::string>(), noSpeech, logprob});
        }
        transcript.segments = std::move(list);
    }
    return transcript;
}

// Checks every choice before reading the first. A missing or null message is allowed, but a
// message that is not an object, or a content that is neither null nor a string, makes the whole
// answer unreadable, even in a later choice.
std::optional<std::string> decodeChatContent(std::string_view data) {
    auto json = platform::core::JsonText::parse(std::string(data));
    if (!json || !json->is_object()) return std::nullopt;
    auto choices = json->find("choices");
    if (choices == json->end() || !choices->is_array() || choices->empty()) return std::nullopt;
    // The whole record must read: one malformed choice makes the answer unreadable.
    for (const auto& choice : *choices) {
        if (!choice.is_object()) return std::nullopt;
        auto m = choice.find("message");
        if (m == choice.end() || m->is_null()) continue;
        if (!m->is_object()) return std::nullopt;
        auto c = m->find("content");
        if (c != m->end() && !c->is_null() && !c->is_string()) return std::nullopt;
    }
    // The loop has already made sure the first choice is an object. This part also returns nullopt
    // when the first message is missing or null, or its content is missing or null.
    const auto& first = choices->front();
    if (!first.is_object()) return std::nullopt;
    auto message = first.find("message");
    if (message == first.end() || !message->is_object()) return std::nullopt;
    auto content = message->find("content");
    if (content == message->end() || !content->is_string()) return std::nullopt;
    return content->get<std::string>();
}

// Status 0, 1xx, 3xx and any 4xx other than the three listed all count as serverError.
std::optional<CloudTranscriptionError> mapStatus(int status) {
    if (status >= 200 && status <= 299) return std::nullopt;
    switch (status) {
    case 401:
    case 403: return CloudTranscriptionError::keyRejected;
    case 413: return CloudTranscriptionError::clipTooLong;
    case 429: return CloudTranscriptionError::providerLimit;
    default: return CloudTranscriptionError::serverError;
    }
}

// Same as mapStatus except that 413 has no kind of its own and falls to server.
std::optional<FormattingCloudError> mapFormattingStatus(int status) {
    if (status >= 200 && status <= 299) return std::nullopt;
    switch (status) {
    case 401:
    case 403: return FormattingCloudError::keyRejected;
    case 429: return FormattingCloudError::providerLimit;
    default: return FormattingCloudError::server;
    }
}

}  // namespace kit::GroqWire
