#pragma once
// Why the setting "cloudAPIBaseURL" cannot serve as the cloud's address. Such a setting is
// never replaced by another address: the cloud is off until the user mends it.
#include <string_view>

namespace kit {

enum class CloudAddressProblem {
    malformed,  // not "https://" (or "http://") followed by a host, with a port or not
    plainHTTP,  // plain http to a host other than this machine: the key would travel in the clear
    userInfo,   // the address carries a user name or password
    path,       // a path, query or fragment after the host (the endpoint paths are added to it)
};

// Why, in a few words of English, for the console.
std::string_view reason(CloudAddressProblem problem);

}  // namespace kit
