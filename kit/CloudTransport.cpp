/*
 * Builds the HTTP sessions for cloud calls from one set of time-outs: a process-wide shared
 * session and fresh ones on request.
 */
#include "kit/CloudTransport.h"

namespace kit::CloudTransport {

namespace {
platform::core::HttpSession::Options options() {
    platform::core::HttpSession::Options o;
    o.stallTimeout = std::chrono::seconds(stallTimeoutSeconds);
    o.totalTimeout = std::chrono::seconds(totalTimeoutSeconds);
    return o;
}
}  // namespace

std::shared_ptr<platform::core::HttpSession> shared() {
    // A function-local static, so it is built once, on the first call, with thread-safe
    // initialisation.
    static const std::shared_ptr<platform::core::HttpSession> session =
        std::make_shared<platform::core::HttpSession>(options());
    return session;
}

std::unique_ptr<platform::core::HttpSession> makeSession() {
    return std::make_unique<platform::core::HttpSession>(options());
}

}  // namespace kit::CloudTransport
