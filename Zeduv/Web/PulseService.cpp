/*
 * Counts dictations in a per-day tally stored in the defaults store and posts that tally to a
 * configured endpoint. `countDictation` reads, increments and writes the tally under `lock_`.
 * `sendIfDue` checks the switch, the version and the endpoint, then claims `isSending_` under the
 * lock. It builds the body on the calling thread and runs the POST on `worker_`, which clears the
 * flag when the exchange ends. The destructor cancels the token the send was given, then joins the
 * thread.
 */
#include "Zeduv/Web/PulseService.h"

#include "Zeduv/Foundation/AsciiCase.h"
#include "Zeduv/Foundation/L.h"
#include "platform/core/Defaults.h"
#include "platform/core/UrlPolicy.h"
#include "platform/core/Uuid.h"

#include <QUrl>

#include <algorithm>
#include <cctype>

namespace zeduv {

using platform::core::Defaults;

namespace {

bool allAlpha(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
}

bool allDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

PulseService::PulseService(Defaults* defaults, std::string version, Clock now)
    : defaults_(defaults), version_(std::move(version)), now_(std::move(now)) {
    if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
    // The same value bounds a stalled exchange and the whole one.
    platform::core::HttpSession::Options options;
    options.stallTimeout = timeout;
    options.totalTimeout = timeout;
    session_ = std::make_unique<platform::core::HttpSession>(options);
}

PulseService::~PulseService() {
    // The token handed to an in-flight send is cancelled before the join, so the join does not
    // have to wait for the full timeout.
    cancel_.cancel();
    waitForSend();
}

bool PulseService::isEnabled() const {
    // With no stored value the ping counts as switched on.
    if (!defaults().object(enabledKey)) return true;
    return defaults().boolValue(enabledKey);
}

void PulseService::setEnabled(bool enabled) { defaults().setBool(enabledKey, enabled); }

std::string PulseService::installID() {
    std::lock_guard guard(lock_);
    // An empty stored id is treated like a missing one and replaced. The lock lets only one caller
    // create and store an id.
    if (auto stored = defaults().string(installIDKey); stored && !stored->empty()) return *stored;
    std::string id = asciiLowercased(platform::core::Uuid::make());
    defaults().setString(installIDKey, id);
    return id;
}

std::string PulseService::interfaceLocale() const {
    auto chosen = defaults().string("appInterfaceLanguage");
    if (chosen && !chosen->empty() && *chosen != "system") return canonicalLanguageTag(*chosen);
    return canonicalLanguageTag(Localization::shared().systemLanguage());
}

kit::PulseTally PulseService::tally() const {
    // The clock is read once, so the day check and a fresh empty tally use the same instant.
    const Date today = now_();
    if (auto data = defaults().data(tallyKey)) {
        auto stored = kit::PulseTally::decoded(std::string(data->begin(), data->end()));
        // A tally from an earlier UTC day is ignored but left stored; it is replaced only at the
        // next `setTally`.
        if (stored && stored->day == kit::PulseTally::utcDay(today)) return *stored;
    }
    return kit::PulseTally::empty(today);
}

void PulseService::setTally(const kit::PulseTally& tally) {
    const std::string json = tally.encoded();
    defaults().set(tallyKey, platform::core::DefaultsData(json.begin(), json.end()));
}

void PulseService::countDictation(bool cloud, bool styled) {
    std::lock_guard guard(lock_);
    // The read, the count and the write happen under one lock, so two counts cannot both start
    // from the same old tally.
    setTally(tally().counting(cloud, styled, now_()));
}

std::optional<std::string> PulseService::endpoint() const {
    auto setting = defaults().string(endpointKey);
    if (!setting || setting->empty()) return std::nullopt;
    QUrl url(QString::fromStdString(*setting), QUrl::StrictMode);
    if (!url.isValid() || !platform::core::UrlPolicy().allows(url.toString(QUrl::FullyEncoded).toStdString()))
        return std::nullopt;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + QStringLiteral("/pulse"));
    // Any query or fragment of the setting is dropped from the ping address.
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString(QUrl::FullyEncoded).toStdString();
}

void PulseService::sendIfDue() {
    if (!isEnabled()) return;
    // An empty version, or one that starts with something other than a digit (such as "dev"),
    // never pings.
    if (version_.empty() || !std::isdigit(static_cast<unsigned char>(version_.front()))) return;
    auto url = endpoint();
    if (!url) return;
    {
        std::lock_guard guard(lock_);
        // The check and the claim of the flag happen under one lock, so a second call while a ping
        // runs returns here.
        if (isSending_) return;
        isSending_ = true;
    }
    // The body is built here, on the main thread: the interface language is read there.
    std::string body = tally().body(installID(), version_, interfaceLocale());
    // The flag was clear, so the earlier worker has passed its last step, and this join only waits
    // for it to return.
    if (worker_.joinable()) worker_.join();  // the previous exchange has ended
    // The address and body are moved into the thread. `this` is captured as a pointer, so the
    // destructor's join is what keeps it valid.
    worker_ = std::thread([this, url = *url, body = std::move(body)] {
        platform::core::HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.headers.set("Content-Type", "application/json");
        request.body = body;
        request.maxBodyBytes = maxAnswerBytes;  // the answer is not read
        (void)session_->send(request, cancel_);  // whatever the outcome: nothing to do
        std::lock_guard guard(lock_);
        isSending_ = false;
    });
}

bool PulseService::isSending() const {
    std::lock_guard guard(lock_);
    return isSending_;
}

void PulseService::waitForSend() {
    if (worker_.joinable()) worker_.join();
}

// Cuts the code at '.' or '@', splits the rest on '-' or '_' and skips empty parts. The first part
// becomes lower case, four letters become title case, and two letters or three digits become upper
// case; anything else is lower-cased. Example: "zh_hant_tw.UTF-8" gives "zh", "Hant", "TW", which
// become "zh-Hant-TW".
std::string PulseService::canonicalLanguageTag(const std::string& code) {
    std::string text = code.substr(0, code.find_first_of(".@"));
    std::string out;
    std::size_t start = 0;
    // The loop runs while `start` <= size, so the part after the last separator is read. After
    // that part `start` becomes size + 1, which ends the loop.
    for (int index = 0; start <= text.size(); ++index) {
        std::size_t end = text.find_first_of("-_", start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        if (!part.empty()) {
            if (index == 0)
                part = asciiLowercased(part);
            else if (part.size() == 4 && allAlpha(part))
                part = asciiUppercased(part.substr(0, 1)) + asciiLowercased(part.substr(1));
            else if ((part.size() == 2 && allAlpha(part)) || (part.size() == 3 && allDigits(part)))
                part = asciiUppercased(part);
            else
                part = asciiLowercased(part);
            if (!out.empty()) out += '-';
            out += part;
        }
        start = end + 1;
    }
    // A code that leaves no parts, such as "" or ".UTF-8", gives the development language.
    return out.empty() ? std::string(Localization::developmentLanguage) : out;
}

platform::core::Defaults& PulseService::defaults() const {
    return defaults_ ? *defaults_ : platform::core::Defaults::standard();
}

}  // namespace zeduv
