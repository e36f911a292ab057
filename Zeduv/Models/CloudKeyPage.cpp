/*
 * Resolves the key page's address from the stored setting, falling back to the default, and opens
 * it through the test opener when one is set, else through the desktop services.
 */
#include "Zeduv/Models/CloudKeyPage.h"

#include "platform/core/Defaults.h"
#include "platform/core/Logging.h"

#include <QDesktopServices>

namespace zeduv::CloudKeyPage {

namespace {
Opener& opener() {
    static Opener o;
    return o;
}
}  // namespace

// The path must be exactly "/keys", so a trailing slash fails, as does any user info or a
// non-https scheme.
bool isUsableURL(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           url.path() == QLatin1String("/keys") && url.userInfo().isEmpty();
}

QUrl url() {
    const auto stored = platform::core::Defaults::standard().string(urlSetting);
    if (stored) {
        // Strict parsing turns malformed text into an invalid URL, which the check rejects.
        const QUrl candidate(QString::fromStdString(*stored), QUrl::StrictMode);
        if (isUsableURL(candidate)) return candidate;
    }
    return QUrl(QString::fromLatin1(defaultURL));
}

bool open() {
    const QUrl page = url();
    if (opener()) return opener()(page);
    return QDesktopServices::openUrl(page);
}

void setOpener(Opener o) { opener() = std::move(o); }

}  // namespace zeduv::CloudKeyPage
