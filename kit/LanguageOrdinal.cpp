/*
 * Spells ordinals with ICU's rule-based ordinal formatter, using either the default locale or a
 * named one. It falls back to plain decimal digits when the formatter cannot be built or produces
 * empty text.
 */
#include "kit/LanguageOrdinal.h"

#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

namespace kit::LanguageOrdinal {
namespace {

std::string spell(long n, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    // A new formatter is built on every call, and `status` reports whether the locale's ordinal
    // rules could be loaded.
    icu::RuleBasedNumberFormat format(icu::URBNF_ORDINAL, locale, status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString text;
        format.format(static_cast<int64_t>(n), text);
        std::string out;
        text.toUTF8String(out);
        if (!out.empty()) return out;
    }
    // Reached on a construction failure or on empty output; for example, 2 becomes "2".
    return std::to_string(n);
}

}  // namespace

// ICU's default locale follows LC_ALL / LC_MESSAGES / LANG at start-up.
std::string string(long n) { return spell(n, icu::Locale::getDefault()); }

std::string string(long n, const std::string& locale) { return spell(n, icu::Locale::createFromName(locale.c_str())); }

}  // namespace kit::LanguageOrdinal
