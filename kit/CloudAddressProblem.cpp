/*
 * Gives the console wording for each reason the cloud address setting is refused.
 */
#include "kit/CloudAddressProblem.h"

namespace kit {

std::string_view reason(CloudAddressProblem problem) {
    switch (problem) {
    case CloudAddressProblem::malformed: return "it is not an https:// address of a host";
    case CloudAddressProblem::plainHTTP: return "plain http:// is only used to this machine";
    case CloudAddressProblem::userInfo: return "it holds a user name or password";
    case CloudAddressProblem::path: return "it has a path after the host; the endpoint paths are added to the host";
    }
    // A value outside the four cases falls back to the malformed wording.
    return "it is not an https:// address of a host";
}

}  // namespace kit
