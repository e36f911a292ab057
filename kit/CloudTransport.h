#pragma once
// The one HTTP session of every cloud call: a stalled connection is given up after 5 s
// without data and a whole request after 120 s, and with no network a request fails at
// once. All cloud calls of the process share its connections (the warm-up relies on it).
#include "platform/core/Http.h"

#include <memory>

namespace kit::CloudTransport {

inline constexpr int stallTimeoutSeconds = 5;
inline constexpr int totalTimeoutSeconds = 120;

// The shared session, created on first use (once, whichever thread asks first). Its users
// hold it by this pointer, so a request still running at exit keeps it alive.
std::shared_ptr<platform::core::HttpSession> shared();
// A new session with the same settings.
std::unique_ptr<platform::core::HttpSession> makeSession();

}  // namespace kit::CloudTransport
