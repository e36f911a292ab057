#pragma once
#include <string>

namespace zeduv::AppVersion {
// The application's version ("0.1.0"), or "—" when the build recorded none.
std::string shortVersion();
// The running system's version: major.minor, plus .patch when it is not zero ("12.0",
// "24.04", "12.2.1"), read from /etc/os-release (VERSION_ID); "—" when unknown.
std::string osVersion();
// The same rule applied to a version text (tests).
std::string formatOsVersion(const std::string& versionId);
// The system's name ("Debian GNU/Linux"), for the feedback text.
std::string osName();
}  // namespace zeduv::AppVersion
