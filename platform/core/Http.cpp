/*
 * Runs blocking HTTP requests and downloads over libcurl. send, get, post and download each build
 * a fresh Transfer and hand it to perform. perform configures an easy handle, drives it through a
 * private multi handle in a 50 ms poll loop, and checks cancellation, the total deadline, the
 * stall timeout and the low-speed limit between steps. The header, body and progress callbacks
 * record state in the Transfer and halt curl by returning 0, leaving the reason in Transfer::stop.
 * Errors are then reported in a fixed priority: loop aborts first, then callback stops, then
 * curl's result code. Connections, DNS and TLS sessions are pooled per HttpSession through a curl
 * share handle guarded by per-kind mutexes.
 */
#include "platform/core/Http.h"

#include "platform/core/Uuid.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace platform::core {

namespace {

using Clock = std::chrono::steady_clock;

// Only A–Z are folded, so "LOCATION" matches "location" but bytes outside ASCII must be equal.
bool equalsAsciiIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Trailing CR and LF are stripped as well, since each header line curl hands over still ends in
// "\r\n".
std::string_view trimmedField(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// call_once makes concurrent session construction initialise libcurl a single time; nothing here
// calls the global cleanup.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Codes not listed become other; CURLE_WRITE_ERROR lands there too and perform refines it
// afterwards.
HttpError::Kind kindOf(CURLcode code) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_NOT_BUILT_IN:
        return HttpError::Kind::invalidRequest;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpError::Kind::cannotResolveHost;
    case CURLE_COULDNT_CONNECT:
        return HttpError::Kind::cannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpError::Kind::timedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return HttpError::Kind::tls;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return HttpError::Kind::connectionLost;
    case CURLE_TOO_MANY_REDIRECTS:
        return HttpError::Kind::tooManyRedirects;
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpError::Kind::cancelled;
    default:
        return HttpError::Kind::other;
    }
}

// The low-speed limit: the bytes moved over each whole window, counted from the start.
class PaceWatch {
public:
    explicit PaceWatch(std::optional<HttpSession::LowSpeedLimit> limit) : limit_(limit) {}
    // The rate is judged only after a whole window has passed, never mid-window, and a window of 0
    // or less switches the check off. For example, 1000 bytes/s with a 5000 ms window requires
    // 1000*5000/1000 = 5000 more bytes per window. The window restarts only after a pass, since a
    // failed check ends the transfer.
    bool tooSlow(std::uint64_t moved) {
        if (!limit_ || limit_->window.count() <= 0) return false;
        const auto now = Clock::now();
        if (now - windowStart_ < limit_->window) return false;
        const auto least = limit_->bytesPerSecond * std::uint64_t(limit_->window.count()) / 1000;
        if (moved - movedAtStart_ < least) return true;
        windowStart_ = now;
        movedAtStart_ = moved;
        return false;
    }
    // Called only after tooSlow returned true, which implies limit_ is set.
    std::string description() const {
        return "less than " + std::to_string(limit_->bytesPerSecond) + " bytes/s for " +
               std::to_string(limit_->window.count()) + " ms";
    }

private:
    std::optional<HttpSession::LowSpeedLimit> limit_;
    // The first window starts when the watch is made, just before the poll loop.
    Clock::time_point windowStart_ = Clock::now();
    std::uint64_t movedAtStart_ = 0;
};

// Why a transfer was stopped from inside one of curl's callbacks.
enum class Stop { none, tooLarge, timedOut, refusedAddress };

// Header lines of one request, redirects included, may hold at most this much.
constexpr std::uint64_t maxHeaderBytes = 256u << 10;

// Per-request state shared by perform and the curl callbacks through the user pointer; one
// instance serves a single transfer.
struct Transfer {
    HttpResponse response;
    const std::filesystem::path* destination = nullptr;  // set for downloads
    const HttpProgress* progress = nullptr;
    int fd = -1;
    bool decided = false;  // whether the first body byte decided file or memory
    bool fileFailed = false;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
    CURL* easy = nullptr;
    Clock::time_point lastActivity = Clock::now();
    // Last cumulative upload and download counters seen by onProgress, used to turn them into
    // deltas.
    curl_off_t lastUp = 0;
    curl_off_t lastDown = 0;
    std::uint64_t moved = 0;  // bytes sent and received so far, redirects included
    // Limits of the answer.
    Clock::time_point deadline = Clock::time_point::max();
    std::uint64_t fileCap = 0;    // body bytes a download may write to its file
    std::uint64_t memoryCap = 0;  // body bytes kept in memory
    std::uint64_t headerBytes = 0;
    const UrlPolicy* policy = nullptr;
    Stop stop = Stop::none;
    std::optional<UrlPolicy::Refusal> refusal;

    // Closes the download file whether the transfer succeeded or failed.
    ~Transfer() {
        if (fd >= 0) ::close(fd);
    }
    // Setting stop here lets perform report a callback-detected overrun as timedOut, and not as a
    // write error.
    bool pastDeadline() {
        if (Clock::now() < deadline) return false;
        stop = Stop::timedOut;
        return true;
    }
};

// The address a Location header leads to from the current one.
std::optional<std::string> redirectTarget(CURL* easy, std::string_view location) {
    // Relative Location values are resolved against the address currently being fetched.
    char* current = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK || !current) return std::nullopt;
    return UrlPolicy::resolved(current, location);
}

// Returning anything other than n makes curl abort with a write error; the stop field then decides
// the reported error. Header bytes add up across every answer, redirects and 1xx included.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->lastActivity = Clock::now();
    t->headerBytes += n;
    if (t->headerBytes > maxHeaderBytes) {
        t->stop = Stop::tooLarge;
        return 0;
    }
    if (t->pastDeadline()) return 0;
    std::string_view line(data, n);
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
        // A new answer begins (after a redirect or an interim 1xx): keep only the last one's.
        t->response.headers = HttpHeaders();
        return n;
    }
    auto colon = line.find(':');
    // Blank terminators and lines without a name are passed over uncounted as fields.
    if (colon == std::string_view::npos || colon == 0) return n;
    const auto name = trimmedField(line.substr(0, colon));
    const auto value = trimmedField(line.substr(colon + 1));
    if (equalsAsciiIgnoringCase(name, "Location")) {
        // curl follows a redirect once its answer ends: its target is checked first.
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        // 304 carries no redirect, so its Location is stored without a check.
        if (status >= 300 && status < 400 && status != 304) {
            const auto target = redirectTarget(t->easy, value);
            // An address that cannot be resolved is refused as malformed, and no request is sent
            // to it.
            t->refusal = target ? t->policy->check(*target) : UrlPolicy::Refusal::malformed;
            if (t->refusal) {
                t->stop = Stop::refusedAddress;
                return 0;
            }
        }
    }
    t->response.headers.add(std::string(name), std::string(value));
    return n;
}

// A 206 answer carries the rest of a file asked for with a Range header: it is appended to
// what the file holds. Any other answer replaces the file. A link at the file's name is not
// followed: the download fails with `file` instead.
bool openDestination(Transfer& t, long status) {
    // New files are created with mode 0600, and O_CLOEXEC keeps the descriptor out of child
    // processes.
    const int mode = status == 206 ? O_APPEND : O_TRUNC;
    t.fd = ::open(t.destination->c_str(), O_WRONLY | O_CREAT | mode | O_CLOEXEC | O_NOFOLLOW, 0600);
    return t.fd >= 0;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->lastActivity = Clock::now();
    // Called once per decompressed piece: a compressed answer is held to the deadline and the
    // cap while it unpacks, not only while it arrives.
    if (t->pastDeadline()) return 0;
    // The choice is made once per transfer, on the first body piece. Only a 2xx answer opens the
    // file, so an error page of a download stays in memory under memoryCap.
    if (t->destination && !t->decided) {
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->decided = true;
        if (status >= 200 && status < 300 && !openDestination(*t, status)) {
            t->fileFailed = true;
            return 0;
        }
        curl_off_t length = -1;
        // -1 means the length is unknown, and total then stays empty.
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0) t->total = std::uint64_t(length);
    }
    if (t->fd < 0) {
        if (t->response.body.size() + n > t->memoryCap) {
            t->stop = Stop::tooLarge;
            return 0;
        }
        t->response.body.append(data, n);
        return n;
    }
    if (t->received + n > t->fileCap) {
        t->stop = Stop::tooLarge;
        return 0;
    }
    size_t written = 0;
    // write may store fewer bytes than asked or be interrupted, so it is repeated until the whole
    // piece is on disk.
    while (written < n) {
        ssize_t w = ::write(t->fd, data + written, n - written);
        if (w < 0) {
            if (errno == EINTR) continue;
            t->fileFailed = true;
            return 0;
        }
        written += size_t(w);
    }
    t->received += n;
    if (t->progress && *t->progress) (*t->progress)(t->received, t->total);
    return n;
}

// Returning 0 lets curl continue; the loop in perform does all stopping. lastActivity moves only
// when a counter changes, which is what the stall check measures.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (dlnow != t->lastDown || ulnow != t->lastUp) {
        // A new request of the transfer (a redirect) counts from 0 again.
        t->moved += std::uint64_t(dlnow >= t->lastDown ? dlnow - t->lastDown : dlnow);
        t->moved += std::uint64_t(ulnow >= t->lastUp ? ulnow - t->lastUp : ulnow);
        t->lastDown = dlnow;
        t->lastUp = ulnow;
        t->lastActivity = Clock::now();
    }
    return 0;
}

HttpError makeError(HttpError::Kind kind, std::string message, int code = 0) {
    return HttpError{kind, std::move(message), code};
}

}  // namespace

// ---- HttpHeaders ----

HttpHeaders::HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> fields) {
    // add keeps duplicates, so repeated names in the list are all sent.
    for (const auto& [name, value] : fields) add(name, value);
}

// Every field of that name, in any letter case, is removed, and the new one goes to the end.
void HttpHeaders::set(std::string name, std::string value) {
    remove(name);
    add(std::move(name), std::move(value));
}

void HttpHeaders::add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

void HttpHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const auto& f) { return equalsAsciiIgnoringCase(f.first, name); });
}

// With duplicate names, the first one added wins.
std::optional<std::string> HttpHeaders::value(std::string_view name) const {
    for (const auto& [n, v] : fields_)
        if (equalsAsciiIgnoringCase(n, name)) return v;
    return std::nullopt;
}

std::string_view toString(HttpError::Kind kind) {
    switch (kind) {
    case HttpError::Kind::invalidRequest: return "invalid request";
    case HttpError::Kind::cannotResolveHost: return "cannot resolve host";
    case HttpError::Kind::cannotConnect: return "cannot connect";
    case HttpError::Kind::tls: return "TLS failure";
    case HttpError::Kind::stalled: return "stalled";
    case HttpError::Kind::timedOut: return "timed out";
    case HttpError::Kind::connectionLost: return "connection lost";
    case HttpError::Kind::cancelled: return "cancelled";
    case HttpError::Kind::file: return "file error";
    case HttpError::Kind::tooManyRedirects: return "too many redirects";
    case HttpError::Kind::tooLarge: return "answer too large";
    case HttpError::Kind::refusedAddress: return "address refused";
    case HttpError::Kind::other: return "transfer failed";
    }
    // Reached only for a value outside the listed kinds.
    return "transfer failed";
}

// ---- multipart ----

std::string encodeMultipart(const std::vector<MultipartPart>& parts, std::string_view boundary) {
    // Names, filenames and values are inserted as given. Example: boundary "b" with one part named
    // "x" holding "1" gives "--b\r\nContent-Disposition: form-data;
    // name=\"x\"\r\n\r\n1\r\n--b--\r\n".
    std::string out;
    for (const auto& p : parts) {
        out += "--";
        out += boundary;
        out += "\r\nContent-Disposition: form-data; name=\"";
        out += p.name;
        out += '"';
        if (p.filename) {
            out += "; filename=\"";
            out += *p.filename;
            out += '"';
        }
        out += "\r\n";
        if (p.contentType) {
            out += "Content-Type: ";
            out += *p.contentType;
            out += "\r\n";
        }
        out += "\r\n";
        out += p.value;
        out += "\r\n";
    }
    out += "--";
    out += boundary;
    out += "--\r\n";
    return out;
}

std::string multipartContentType(std::string_view boundary) {
    return "multipart/form-data; boundary=" + std::string(boundary);
}

std::string makeMultipartBoundary(std::string_view prefix) { return std::string(prefix) + Uuid::make(); }

// ---- HttpSession ----

struct HttpSession::Shared {
    CURLSH* share = nullptr;
    // One mutex per kind of shared data. The access mode is ignored, so every lock is exclusive.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::atomic<std::uint64_t> requests{0};

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[std::size_t(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[std::size_t(data)].unlock();
    }
};

HttpSession::HttpSession() : HttpSession(Options{}) {}

// The share's user data is the Shared object itself, so lock and unlock find the mutex array
// without other state.
HttpSession::HttpSession(Options options) : options_(std::move(options)), shared_(std::make_unique<Shared>()) {
    initialiseCurlOnce();
    shared_->share = curl_share_init();
    curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
    // Requests of one session reuse connections, DNS answers and TLS sessions.
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpSession::~HttpSession() {
    if (shared_ && shared_->share) curl_share_cleanup(shared_->share);
}

std::uint64_t HttpSession::requestCount() const { return shared_->requests.load(); }

namespace {

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct EasyDeleter {
    void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// Each call owns its own easy and multi handle, and only the share handle is common to concurrent
// calls. The multi handle exists so the loop below can stop the transfer between steps.
Expected<HttpResponse, HttpError> perform(CURLSH* share, const HttpSession::Options& options,
                                          const HttpRequest& request, Transfer& transfer,
                                          const CancellationToken& token) {
    // Cancellation and the policy check for the first address both come before any handle is made,
    // so a refused address is never contacted.
    if (token.isCancelled()) return unexpected(makeError(HttpError::Kind::cancelled, "cancelled before start"));
    const UrlPolicy& policy = request.urlPolicy ? *request.urlPolicy : options.urlPolicy;
    if (auto refusal = policy.check(request.url))
        return unexpected(makeError(HttpError::Kind::refusedAddress, "address refused: " + std::string(toString(*refusal))));
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) return unexpected(makeError(HttpError::Kind::other, "cannot create a transfer"));
    CURL* e = easy.get();
    transfer.easy = e;

    const auto stall = request.stallTimeout.value_or(options.stallTimeout);
    const auto total = request.totalTimeout.value_or(options.totalTimeout);
    const std::uint64_t cap = request.maxBodyBytes.value_or(options.maxBodyBytes);
    transfer.fileCap = cap;
    // A download may raise the file cap, but what it keeps in memory stays within the session
    // default. Example: session 10 MB and request 1 GB give fileCap 1 GB and memoryCap 10 MB.
    transfer.memoryCap = transfer.destination ? std::min(cap, options.maxBodyBytes) : cap;
    transfer.policy = &policy;

    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    // Only http and https are allowed, both for the first request and for redirects.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    // No signals are used, so transfers can run on worker threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    // An empty string accepts every encoding curl supports, and curl unpacks the body before
    // onBody sees it.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    // curl enforces the same total limit, so an overrun it catches is reworded below to match the
    // deadline message.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(total.count()));
    static const std::string defaultAgent = std::string("Zeduv/") + ZEDUV_VERSION;
    curl_easy_setopt(e, CURLOPT_USERAGENT, options.userAgent.empty() ? defaultAgent.c_str() : options.userAgent.c_str());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);

    const bool hasBody = !request.body.empty();
    // A GET with a body goes through CUSTOMREQUEST, since HTTPGET would drop the body.
    if (request.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
    } else if (request.method == "GET" && !hasBody) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // An empty PUT or POST still sends Content-Length 0. curl reads request.body in place, and the
    // body lives through this call.
    if (hasBody || request.method == "POST" || request.method == "PUT") {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
    }

    curl_slist* raw = nullptr;
    for (const auto& [name, value] : request.headers.fields()) {
        // "Name;" sends a header with an empty value; "Name:" would remove it.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        raw = curl_slist_append(raw, line.c_str());
    }
    // An empty "Expect:" stops curl from waiting for a 100 answer before sending the body.
    if (!request.headers.contains("Expect")) raw = curl_slist_append(raw, "Expect:");  // no 1 s wait
    std::unique_ptr<curl_slist, SlistDeleter> headers(raw);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());

    if (curl_multi_add_handle(multi.get(), e) != CURLM_OK)
        return unexpected(makeError(HttpError::Kind::other, "cannot start a transfer"));

    std::optional<HttpError> abort;
    transfer.lastActivity = Clock::now();
    // The deadline is counted from the start of the loop, not from when the request was built.
    transfer.deadline = transfer.lastActivity + total;
    PaceWatch pace(options.lowSpeedLimit);
    int running = 1;
    while (true) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            abort = makeError(HttpError::Kind::other, "transfer failed");
            break;
        }
        if (!running) break;
        if (token.isCancelled()) {
            abort = makeError(HttpError::Kind::cancelled, "cancelled");
            break;
        }
        // pastDeadline has set stop to timedOut; the switch after the loop reports it.
        if (transfer.pastDeadline()) break;  // reported below
        if (Clock::now() - transfer.lastActivity > stall) {
            abort = makeError(HttpError::Kind::stalled, "no data for " + std::to_string(stall.count()) + " ms");
            break;
        }
        if (pace.tooSlow(transfer.moved)) {
            abort = makeError(HttpError::Kind::stalled, pace.description());
            break;
        }
        // Waits up to 50 ms for socket activity, so the checks above run at least that often.
        curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
    }

    CURLcode result = CURLE_OK;
    // The curl result is read only if the loop was not stopped early, because an aborted transfer
    // has none.
    if (!abort) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) result = msg->data.result;
    }
    curl_multi_remove_handle(multi.get(), e);
    if (abort) return unexpected(std::move(*abort));
    // A callback stop makes curl fail with a write error, so the recorded reason is checked before
    // the code.
    switch (transfer.stop) {
    case Stop::none: break;
    case Stop::tooLarge:
        // Header overflow and body overflow share the kind and differ only in message.
        return unexpected(makeError(HttpError::Kind::tooLarge, transfer.headerBytes > maxHeaderBytes
                                                                   ? "the answer's header is too large"
                                                                   : "the answer is larger than " + std::to_string(cap) + " bytes"));
    case Stop::timedOut:
        return unexpected(makeError(HttpError::Kind::timedOut,
                                    "the whole request took longer than " + std::to_string(total.count()) + " ms"));
    case Stop::refusedAddress:
        return unexpected(makeError(HttpError::Kind::refusedAddress,
                                    "redirect refused: " + std::string(toString(*transfer.refusal))));
    }

    if (result != CURLE_OK) {
        auto kind = kindOf(result);
        // A write error caused by the file, not by a cap, is reported as a file error.
        if (result == CURLE_WRITE_ERROR && transfer.fileFailed) kind = HttpError::Kind::file;
        std::string message = curl_easy_strerror(result);
        if (kind == HttpError::Kind::timedOut)
            message = "the whole request took longer than " + std::to_string(total.count()) + " ms";
        return unexpected(makeError(kind, std::move(message), int(result)));
    }

    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = int(status);
    char* effective = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        transfer.response.url = effective;

    // A 2xx download with an empty body still leaves an (empty) file behind.
    if (transfer.destination && !transfer.decided && status >= 200 && status < 300) {
        if (!openDestination(transfer, status))
            return unexpected(makeError(HttpError::Kind::file, "cannot create the file"));
        if (transfer.progress && *transfer.progress) (*transfer.progress)(0, std::uint64_t(0));
    }
    return std::move(transfer.response);
}

}  // namespace

// Each call gets a fresh Transfer, so no state passes between requests.
Expected<HttpResponse, HttpError> HttpSession::send(const HttpRequest& request, const CancellationToken& token) {
    shared_->requests.fetch_add(1);
    Transfer transfer;
    return perform(shared_->share, options_, request, transfer, token);
}

Expected<HttpResponse, HttpError> HttpSession::get(std::string url, HttpHeaders headers,
                                                   const CancellationToken& token) {
    HttpRequest r;
    r.url = std::move(url);
    r.headers = std::move(headers);
    return send(r, token);
}

Expected<HttpResponse, HttpError> HttpSession::post(std::string url, std::string body, std::string contentType,
                                                    HttpHeaders headers, const CancellationToken& token) {
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = std::move(body);
    r.headers = std::move(headers);
    // A non-empty contentType replaces any Content-Type the caller put in headers.
    if (!contentType.empty()) r.headers.set("Content-Type", std::move(contentType));
    return send(r, token);
}

Expected<HttpResponse, HttpError> HttpSession::download(const HttpRequest& request,
                                                        const std::filesystem::path& destination,
                                                        const HttpProgress& progress,
                                                        const CancellationToken& token) {
    shared_->requests.fetch_add(1);
    Transfer transfer;
    // The Transfer keeps pointers to destination and progress, which live until this call returns.
    transfer.destination = &destination;
    transfer.progress = &progress;
    return perform(shared_->share, options_, request, transfer, token);
}

}  // namespace platform::core
