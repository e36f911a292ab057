#pragma once
// Everything the cloud exchange puts on the wire: the endpoint addresses, the model names,
// the bearer header, the multipart body of an audio upload, the chat body, the reading of
// the two answers, the status maps and the key-shape test. Stateless; any thread.
//
// The API host is the setting "cloudAPIBaseURL" (default "https://api.groq.com" while the
// setting is unset or empty). So that a key is never sent in the clear, a plain "http://" base
// is only taken for the loopback host (tests). A setting that cannot be used is never replaced
// by another host: the addresses and requests fail with the reason, and nothing is sent.
#include "kit/CloudAddressProblem.h"
#include "kit/CloudTranscript.h"
#include "kit/CloudTranscriptionError.h"
#include "kit/FormattingCloudError.h"
#include "platform/core/Expected.h"
#include "platform/core/Http.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::core {
class Defaults;
}

namespace kit::GroqWire {

inline constexpr std::string_view defaultAPIBase = "https://api.groq.com";
inline constexpr std::string_view apiBaseSetting = "cloudAPIBaseURL";

inline constexpr std::string_view transcriptionModel = "whisper-large-v3";
inline constexpr std::string_view formattingModel = "openai/gpt-oss-120b";
// Every key the service issues begins with these four characters.
inline constexpr std::string_view keyPrefix = "gsk_";
inline constexpr std::string_view boundaryPrefix = "zeduv-";
inline constexpr std::string_view provider = "groq";

// An address of the cloud, or why the setting cannot give one.
template <typename T>
using Addressed = platform::core::Expected<T, CloudAddressProblem>;

// Why a text cannot serve as the API base; none when it can: a scheme and host, with a port
// or not, and one trailing slash at most; https, or http to this machine as
// platform::core::UrlPolicy knows it (127.0.0.0/8, ::1, localhost).
std::optional<CloudAddressProblem> apiBaseProblem(std::string_view base);
bool isUsableAPIBase(std::string_view base);
// The base URL in use (scheme and host, no trailing slash): the setting in `defaults` (the
// standard store without one), the default when it is unset or empty, else its problem (a
// value that is not a text is malformed).
Addressed<std::string> apiBase(const platform::core::Defaults& defaults);
Addressed<std::string> apiBase();
Addressed<std::string> modelsURL();         // <base>/openai/v1/models
Addressed<std::string> transcriptionURL();  // <base>/openai/v1/audio/transcriptions
Addressed<std::string> chatURL();           // <base>/openai/v1/chat/completions

// True when the text, trimmed of white space and line breaks, begins with keyPrefix (case
// sensitive), has at least 13 characters and holds no control character.
bool looksLikeKey(std::string_view text);

// "Bearer <key>", the key exactly as given.
std::string bearer(std::string_view key);

// The upload body: the file part ("audio.wav", audio/wav), "model", "response_format"
// ("verbose_json"), "language" unless empty or exactly "auto", "prompt" unless empty, then
// the closing boundary line. CR LF line ends.
std::string multipartBody(std::string_view wav, std::string_view language, std::string_view prompt,
                          std::string_view boundary);
// "zeduv-" followed by a new random UUID in upper case.
std::string makeBoundary();

// The chat body: model, temperature 0.1, reasoning_effort "low", and the system and user
// messages (the user's content is "<transcript>\n" + text + "\n</transcript>").
std::string chatBody(std::string_view systemPrompt, std::string_view text);

// The most an answer may hold (after unpacking). The model list is some kilobytes; a
// transcript with its segments (a few hundred bytes per segment of some seconds) stays far
// below a megabyte for a recording of an hour; a rewrite answers with one message.
inline constexpr std::uint64_t modelsAnswerLimit = 1u << 20;
inline constexpr std::uint64_t transcriptionAnswerLimit = 4u << 20;
inline constexpr std::uint64_t chatAnswerLimit = 1u << 20;

// The requests, ready for the shared session, each with its answer's limit; the address's
// problem when the setting cannot be used.
Addressed<platform::core::HttpRequest> modelsRequest(std::string_view key);
Addressed<platform::core::HttpRequest> transcriptionRequest(std::string_view key, std::string_view wav,
                                                            std::string_view language, std::string_view prompt,
                                                            std::string_view boundary);
Addressed<platform::core::HttpRequest> chatRequest(std::string_view key, std::string_view systemPrompt,
                                                   std::string_view text);

// Reads an answer of the transcription endpoint. Fails when the data is not JSON, "text" is
// missing or not a text, or a segment has no "text"; missing segment numbers read as 0.
platform::core::Expected<CloudTranscript, platform::core::Error> decodeTranscript(std::string_view data);

// The content of the first choice's message; nullopt when there is none or the data is
// unreadable. Never fails.
std::optional<std::string> decodeChatContent(std::string_view data);

// Transcription endpoint: 2xx none; 401, 403 keyRejected; 413 clipTooLong; 429 providerLimit;
// anything else (0 for an answer that is not HTTP) serverError.
std::optional<CloudTranscriptionError> mapStatus(int status);
// Chat endpoint: 2xx none; 401, 403 keyRejected; 429 providerLimit; anything else server.
std::optional<FormattingCloudError> mapFormattingStatus(int status);

}  // namespace kit::GroqWire
