/*
 * Turns the seconds between a history date and now into a localised label by stepping through
 * fixed thresholds and filling counts into localised format strings. For dates two to seven days
 * old, it asks ICU for a weekday name instead. The weekday formatter is built from a generated
 * pattern and cached for the whole process under a mutex. The cache is keyed only by the last
 * locale identifier requested, so alternating between two locales rebuilds the formatter on every
 * call.
 */
#include "kit/RelativeTimeFormatter.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

namespace kit {
namespace {

// The single cache slot: the identifier the format was built for, and the format itself, which is
// null when building it failed.
struct WeekdayFormatter {
    std::string identifier;
    std::unique_ptr<icu::SimpleDateFormat> format;
};

std::mutex& cacheMutex() {
    static std::mutex m;
    return m;
}
WeekdayFormatter& cache() {
    static WeekdayFormatter f;
    return f;
}

// ICU locale names use underscores, so "pt-BR" becomes "pt_BR". The pattern generator then picks
// the locale's best pattern for a full weekday name. Any ICU failure returns null.
std::unique_ptr<icu::SimpleDateFormat> makeWeekdayFormat(const std::string& identifier) {
    std::string id = identifier;
    for (char& c : id)
        if (c == '-') c = '_';
    icu::Locale locale(id.c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator) return nullptr;
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("EEEE"), status);
    if (U_FAILURE(status)) return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return nullptr;
    // The format takes ownership of the zone and formats in the user's default time zone, so the
    // weekday matches the local calendar.
    format->adoptTimeZone(icu::TimeZone::createDefault());
    return format;
}

}  // namespace

RelativeTimeFormatter::RelativeTimeFormatter(Lookup lookup, const platform::core::Defaults& defaults)
    : lookup_(std::move(lookup)), defaults_(defaults) {}

std::string RelativeTimeFormatter::string(HistoryDate date) const {
    return string(date, platform::core::ReferenceDate::now());
}

std::string RelativeTimeFormatter::string(HistoryDate date, HistoryDate::TimePoint now) const {
    // Elapsed seconds, which are negative when the date lies after now.
    const double e = HistoryDate::fromTimePoint(now).secondsSince2001 - date.secondsSince2001;
    // Truncates toward zero; the min keeps a huge elapsed time from overflowing the cast. Example:
    // e = 7,500 gives cut(3600) = 2.
    auto cut = [&](double unit) { return static_cast<long long>(std::trunc(std::min(e / unit, 9.0e18))); };
    // Without a lookup the key itself is returned as the label.
    auto text = [&](const char* key) { return lookup_ ? lookup_(key) : std::string(key); };
    // The negated comparison also sends NaN here.
    if (!(e >= 60)) return text("time.justNow");  // a future date too
    if (e < 3600) return fillCount(text("time.minutesAgo"), cut(60));
    if (e < 86400) {
        long long hours = cut(3600);
        // Exactly one hour (3,600 to 7,199 seconds) has its own key instead of a count.
        return hours == 1 ? text("time.oneHourAgo") : fillCount(text("time.hoursAgo"), hours);
    }
    if (e < 172800) return text("time.yesterday");
    // Example: e = 200,000 seconds (about 2.3 days) lands here and shows the weekday of the date.
    if (e < 604800) return weekdayName(date.timePoint(), localeIdentifier(defaults_));
    if (e < 1209600) return text("time.lastWeek");
    // Covers 14 to 29 days; e = 1,300,000 gives 2 weeks.
    if (e < 2592000) return fillCount(text("time.weeksAgo"), cut(604800));
    if (e < 5184000) return text("time.lastMonth");
    // Covers 60 days and more; e = 5,184,000 gives 2 months.
    return fillCount(text("time.monthsAgo"), cut(2592000));
}

std::string RelativeTimeFormatter::localeIdentifier(const platform::core::Defaults& defaults) {
    auto language = defaults.string("appInterfaceLanguage");
    // An absent, empty or "system" setting falls back to ICU's default locale name.
    if (language && !language->empty() && *language != "system") return *language;
    return icu::Locale::getDefault().getName();
}

std::string RelativeTimeFormatter::weekdayName(HistoryDate::TimePoint date, const std::string& identifier) {
    using namespace std::chrono;
    std::lock_guard lock(cacheMutex());
    WeekdayFormatter& f = cache();
    if (!f.format || f.identifier != identifier) {
        f.format = makeWeekdayFormat(identifier);
        f.identifier = identifier;
    }
    // When no format could be built, the result is an empty string; the null entry makes the next
    // call try building again.
    if (!f.format) return {};
    // ICU's UDate counts milliseconds as a double.
    auto ms = duration_cast<milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString out;
    f.format->format(static_cast<UDate>(ms), out);
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

// Copies the format character by character. Only the first integer placeholder receives the count;
// later ones are removed. Example: "%1$lld of %d" with 5 gives "5 of ".
std::string RelativeTimeFormatter::fillCount(const std::string& format, long long count) {
    std::string out;
    bool filled = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        std::size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        // Optional "n$", then length modifiers, then the conversion.
        std::size_t k = j;
        while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k]))) ++k;
        // Digits not followed by '$' are not a position, so scanning restarts just after the '%'.
        if (k < format.size() && format[k] == '$') ++k;
        else k = j;
        while (k < format.size() && (format[k] == 'l' || format[k] == 'h' || format[k] == 'q' || format[k] == 'z')) ++k;
        if (k < format.size() && std::string_view("diu@").find(format[k]) != std::string_view::npos) {
            out += filled ? std::string() : std::to_string(count);
            filled = true;
            i = k;
            continue;
        }
        // An unrecognised sequence, or a trailing '%', keeps its '%'; the characters after it are
        // copied by later iterations.
        out += format[i];
    }
    return out;
}

}  // namespace kit
