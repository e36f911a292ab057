#pragma once
// Which web addresses the application may request, follow a redirect to, or open from an
// answer. The default is the safe one: https to any host, plain http only to this machine
// (127.0.0.0/8, ::1, "localhost"), never user information in the address ("user:pw@host"),
// never another scheme (file:, ftp:, javascript:...). A caller may narrow it to a list of hosts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::core {

class UrlPolicy {
public:
    enum class Refusal {
        malformed,  // not an absolute URL with a host
        scheme,     // neither https nor http to this machine
        userInfo,   // the address carries a user name or password
        host,       // not one of the allowed hosts
    };

    // https anywhere, http to this machine.
    UrlPolicy() = default;
    // The same, and only to these hosts (compared ignoring letter case).
    static UrlPolicy onlyHosts(std::vector<std::string> hosts);

    // Why the address is refused; nullopt when it may be used.
    std::optional<Refusal> check(std::string_view url) const;
    bool allows(std::string_view url) const { return !check(url); }

    // The absolute address a reference (a redirect's Location, a link) leads to from `base`;
    // nullopt when the two cannot be put together.
    static std::optional<std::string> resolved(std::string_view base, std::string_view reference);

    // Whether the host names this machine: "localhost", an address of 127.0.0.0/8 or ::1
    // (with or without the brackets of a URL).
    static bool isLoopbackHost(std::string_view host);

private:
    std::vector<std::string> hosts_;  // empty: any host
};

std::string_view toString(UrlPolicy::Refusal refusal);

}  // namespace platform::core
