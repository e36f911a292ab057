/*
 * Checks web addresses with libcurl's URL parser. check() refuses, in order, an address that fails
 * to parse or has no host, one with user information, one whose scheme is neither https nor http
 * to a loopback host, and one whose host is off the allow-list. resolved() applies a reference to
 * a base address in the same parser. The helpers free every libcurl allocation on each return
 * path.
 */
#include "platform/core/UrlPolicy.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace platform::core {

namespace {

// These deleters let unique_ptr release libcurl handles and strings on every early return.
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct TextDeleter {
    void operator()(char* p) const { curl_free(p); }
};

// One part of a parsed URL; nullopt when the URL has none.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* raw = nullptr;
    // A part that is absent comes back as an error code, so nullopt stands for both "absent" and
    // "unreadable".
    if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || !raw) return std::nullopt;
    std::unique_ptr<char, TextDeleter> text(raw);
    return std::string(text.get());
}

// The lowering is ASCII only and independent of the locale; other bytes are kept.
std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
}

}  // namespace

UrlPolicy UrlPolicy::onlyHosts(std::vector<std::string> hosts) {
    UrlPolicy policy;
    // Hosts are stored lowercased to match the lowered host in check(); an empty list lets check()
    // accept any host.
    for (auto& h : hosts) policy.hosts_.push_back(lowered(h));
    return policy;
}

std::optional<std::string> UrlPolicy::resolved(std::string_view base, std::string_view reference) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(base).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(reference).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    return part(url.get(), CURLUPART_URL);
}

bool UrlPolicy::isLoopbackHost(std::string_view host) {
    std::string text = lowered(host);
    if (text == "localhost") return true;
    // The parser keeps the brackets of an IPv6 host, so "[::1]" is unwrapped to "::1" before
    // parsing.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::optional<UrlPolicy::Refusal> UrlPolicy::check(std::string_view url) const {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed) return Refusal::malformed;
    // The scheme must be written out: "example.com/x" is not taken for "https://example.com/x".
    if (curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return Refusal::malformed;
    const auto scheme = part(parsed.get(), CURLUPART_SCHEME);
    const auto host = part(parsed.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return Refusal::malformed;
    if (part(parsed.get(), CURLUPART_USER) || part(parsed.get(), CURLUPART_PASSWORD) ||
        part(parsed.get(), CURLUPART_OPTIONS))
        return Refusal::userInfo;
    const std::string s = lowered(*scheme);
    if (s != "https" && !(s == "http" && isLoopbackHost(*host))) return Refusal::scheme;
    // Hosts are compared whole, so "api.example.com" does not match an allowed "example.com".
    if (!hosts_.empty() && std::find(hosts_.begin(), hosts_.end(), lowered(*host)) == hosts_.end())
        return Refusal::host;
    return std::nullopt;
}

std::string_view toString(UrlPolicy::Refusal refusal) {
    switch (refusal) {
    case UrlPolicy::Refusal::malformed: return "not a web address";
    case UrlPolicy::Refusal::scheme: return "neither https nor http to this machine";
    case UrlPolicy::Refusal::userInfo: return "the address carries user information";
    case UrlPolicy::Refusal::host: return "a host that is not allowed";
    }
    // Reached only for a value outside the named enumerators.
    return "refused";
}

}  // namespace platform::core
