#pragma once
// The cloud provider's API-key web page, opened by the engine pane's cloud card, the
// onboarding key step and the rejected-key alert. Its address is the setting
// "cloudKeysPageURL"; only an https address whose path is "/keys" is taken, anything else
// gives the default. The page opens in the default browser (QDesktopServices); tests replace
// the opener. Main thread.
#include <QUrl>

#include <functional>

namespace zeduv::CloudKeyPage {

inline constexpr const char* urlSetting = "cloudKeysPageURL";
inline constexpr const char* defaultURL = "https://console.groq.com/keys";

// The page's address from the setting.
QUrl url();
// Whether a text may serve as the page's address.
bool isUsableURL(const QUrl& url);
// Opens the page; answers whether the opener took it.
bool open();

using Opener = std::function<bool(const QUrl&)>;
// Replaces the opener (tests); an empty one restores QDesktopServices.
void setOpener(Opener opener);

}  // namespace zeduv::CloudKeyPage
