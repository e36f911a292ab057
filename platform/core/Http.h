#pragma once
// HTTP over libcurl.
//
// An HttpSession is one shared session for one use (the cloud calls, the model hub): its
// requests share a connection cache, DNS cache and TLS sessions, so a connection opened by
// one request is reused by the next one to the same host. A session is safe to use from
// many threads at once; every call blocks its caller, so call it from a background thread.
//
// Time limits: a request fails with `stalled` when no byte moves in either direction for the
// stall limit (default 5 s; this includes connecting and waiting for the answer), and with
// `timedOut` when the whole request takes longer than the total limit (default 120 s). The
// total limit covers the whole answer, its decompression included. There is no waiting for
// connectivity: without a network a request fails at once.
//
// Slow transfers: with a low-speed limit set, a request that moves fewer bytes (in either
// direction) than the limit's rate over a whole window fails with `stalled` too, so a server
// that sends a byte now and then is given up as well as one that sends nothing.
//
// Size limit: an answer's body may hold at most the request's byte cap (default: the
// session's, 4 MiB), counted after decompression and whether it goes to memory or to a
// download's file; a larger answer fails with `tooLarge` as soon as it passes the cap, so a
// hostile or broken server cannot grow the process. Header lines are capped too.
//
// Addresses: the request's address and every redirect target must pass the request's
// UrlPolicy (default: the session's, which is https anywhere or http to this machine, no user
// information); a refused address fails with `refusedAddress` before anything is sent there.
// Redirects are followed at most 10 times.
//
// Cancelling the token given to a call aborts the transfer at once; the call then fails with
// `cancelled`. Error texts never hold request headers, bodies or the URL's query, so secrets
// sent in headers cannot leak through them.
#include "platform/core/CancellationToken.h"
#include "platform/core/Expected.h"
#include "platform/core/UrlPolicy.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::core {

// Header fields in order; lookups ignore the letter case of names.
class HttpHeaders {
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> fields);
    // Replaces every field of that name.
    void set(std::string name, std::string value);
    // Appends a field (a name may repeat).
    void add(std::string name, std::string value);
    void remove(std::string_view name);
    // The first field of that name.
    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }
    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;  // sent as is (POST, PUT...); empty for none
    // Per-request limits; unset means the session's.
    std::optional<std::chrono::milliseconds> stallTimeout;
    std::optional<std::chrono::milliseconds> totalTimeout;
    // The most body bytes the answer may have (after decompression); unset means the session's.
    std::optional<std::uint64_t> maxBodyBytes;
    // What the address and every redirect target must pass; unset means the session's.
    std::optional<UrlPolicy> urlPolicy;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;   // of the final answer (after redirects)
    std::string body;      // empty for a download answered with 2xx (the bytes went to the file)
    std::string url;       // the final address, after redirects
};

struct HttpError {
    enum class Kind {
        invalidRequest,     // a URL or option curl refused
        cannotResolveHost,
        cannotConnect,      // refused, unreachable, no network
        tls,                // handshake or certificate failure
        stalled,            // no data for the stall limit
        timedOut,           // the whole request took longer than the total limit
        connectionLost,     // the connection broke or closed before a whole answer arrived
        cancelled,          // the caller's token was cancelled
        file,               // a download's file could not be written
        tooManyRedirects,
        tooLarge,           // the answer passed its byte cap
        refusedAddress,     // the address or a redirect target broke the URL policy
        other,
    };
    Kind kind = Kind::other;
    std::string message;  // for logs; holds no header, body or query text
    int curlCode = 0;     // CURLcode, 0 when not from curl
};

std::string_view toString(HttpError::Kind kind);

// Called while a download runs: bytes written so far, and the total when the server said it.
using HttpProgress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// multipart/form-data bodies.
struct MultipartPart {
    std::string name;
    std::string value;                    // the field's value or the file's bytes
    std::optional<std::string> filename;  // set for a file part
    std::optional<std::string> contentType;
};
// The body, CR LF line ends, closing boundary line included. The boundary must not occur in
// any value (use makeMultipartBoundary()).
std::string encodeMultipart(const std::vector<MultipartPart>& parts, std::string_view boundary);
// "multipart/form-data; boundary=<boundary>".
std::string multipartContentType(std::string_view boundary);
// A fresh random boundary: prefix + a random UUID in upper case.
std::string makeMultipartBoundary(std::string_view prefix = "zeduv-");

class HttpSession {
public:
    static constexpr std::uint64_t defaultMaxBodyBytes = 4u << 20;
    struct LowSpeedLimit {
        std::uint64_t bytesPerSecond = 0;
        std::chrono::milliseconds window{0};
    };
    struct Options {
        std::chrono::milliseconds stallTimeout{5000};
        std::chrono::milliseconds totalTimeout{120000};
        std::string userAgent;  // empty: "Zeduv/<version>"
        // Byte cap of an answer whose request sets none. An answer kept in memory (also a
        // download's answer that is not 2xx) never holds more than this.
        std::uint64_t maxBodyBytes = defaultMaxBodyBytes;
        UrlPolicy urlPolicy;
        // None: only the stall limit watches the pace.
        std::optional<LowSpeedLimit> lowSpeedLimit;
    };

    HttpSession();
    explicit HttpSession(Options options);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    const Options& options() const { return options_; }

    // Sends the request and returns the whole answer, whatever its status.
    Expected<HttpResponse, HttpError> send(const HttpRequest& request,
                                           const CancellationToken& token = CancellationToken::none());
    Expected<HttpResponse, HttpError> get(std::string url, HttpHeaders headers = {},
                                          const CancellationToken& token = CancellationToken::none());
    Expected<HttpResponse, HttpError> post(std::string url, std::string body, std::string contentType,
                                           HttpHeaders headers = {},
                                           const CancellationToken& token = CancellationToken::none());

    // Streams a 2xx answer's body into `destination` (created or truncated, mode 0600, never
    // through a link at that name); any other answer is returned with its body in memory and
    // the file left untouched. A 206 answer (to a request with a Range header) is appended to
    // the file instead, and `received` counts only its bytes. On a failure the partly written
    // file stays for the caller to remove or resume.
    Expected<HttpResponse, HttpError> download(const HttpRequest& request, const std::filesystem::path& destination,
                                               const HttpProgress& progress = {},
                                               const CancellationToken& token = CancellationToken::none());

    // Requests started through this session since it was created (tests use it to see
    // whether a call reached the network).
    std::uint64_t requestCount() const;

private:
    struct Shared;
    Options options_;
    std::unique_ptr<Shared> shared_;
};

}  // namespace platform::core
