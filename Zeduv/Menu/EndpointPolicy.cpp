/*
 * Thin Qt adapters over the platform URL policy: a host goes in as a std::string, and a URL only
 * when valid, fully encoded.
 */
#include "Zeduv/Menu/EndpointPolicy.h"

#include "platform/core/UrlPolicy.h"

namespace zeduv::EndpointPolicy {

bool isLoopbackHost(const QString& host) { return platform::core::UrlPolicy::isLoopbackHost(host.toStdString()); }

bool isAllowed(const QUrl& url) {
    return url.isValid() && platform::core::UrlPolicy().allows(url.toString(QUrl::FullyEncoded).toStdString());
}

}  // namespace zeduv::EndpointPolicy
