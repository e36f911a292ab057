#pragma once
// Short labels for a past moment, measured from now: just now, N minutes or hours ago,
// yesterday, a weekday name, last week, N weeks ago, last month, N months ago. Boundaries
// are elapsed seconds (months are 30-day blocks), not calendar days. Every label but the
// weekday name is a localisation key's text; the weekday name comes from ICU in the
// interface language ("appInterfaceLanguage", else the user's locale).
#include "kit/HistoryDate.h"
#include "platform/core/Defaults.h"

#include <functional>
#include <optional>
#include <string>

namespace kit {

class RelativeTimeFormatter {
public:
    // The localisation lookup: the application passes zeduv::L.
    using Lookup = std::function<std::string(const std::string& key)>;

    explicit RelativeTimeFormatter(Lookup lookup,
                                   const platform::core::Defaults& defaults = platform::core::Defaults::standard());

    std::string string(HistoryDate date) const;
    std::string string(HistoryDate date, HistoryDate::TimePoint now) const;

    // The full weekday name of `date` in the user's time zone, in the locale named by the
    // identifier ("de", "en_US", "pt-BR"). The formatter is cached for the last identifier.
    static std::string weekdayName(HistoryDate::TimePoint date, const std::string& localeIdentifier);
    // The interface language's locale identifier: the setting unless absent or "system",
    // else the user's current locale.
    static std::string localeIdentifier(const platform::core::Defaults& defaults);
    // Puts `count` into the first integer placeholder of a localised format ("%d", "%ld",
    // "%lld", "%i", "%u", "%@" or a numbered "%1$d"); "%%" is a percent sign.
    static std::string fillCount(const std::string& format, long long count);

private:
    Lookup lookup_;
    const platform::core::Defaults& defaults_;
};

}  // namespace kit
