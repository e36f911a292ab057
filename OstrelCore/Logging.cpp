/*
 * Backs the shared logger: passes applies the level filter, then write either calls the installed
 * callback or falls through to the standard-error sink. Every static entry point goes through the
 * one instance, which is never destroyed. Also formats floats for log items, builds the timing
 * row, reads resident memory from /proc, and hands out signpost ids that nothing records.
 */
#include "OstrelCore/Logging.h"

#include "OstrelCore/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace ostrelcore {

namespace {

// Without an application bundle the log is filed under the foundation module's name.
std::string defaultSubsystem() {
    // SystemLog::write ignores the subsystem, so this name only labels the sink.
    return "com.ostrel.ostrelcore";
}

// Relaxed ordering is enough because ids need only be distinct, not ordered against other memory.
std::atomic<std::uint64_t> nextSignpostId{1};

}  // namespace

std::string describeFloat(double value, bool singlePrecision) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    // Single precision formats the narrowed float, so a float 0.1 prints "0.1" instead of the long
    // expansion of its double value.
    std::to_chars_result r = singlePrecision
        ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value))
        : std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, r.ptr);
    // Integral results such as "1" become "1.0"; exponent forms such as "1e+20" are left as they
    // are.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

SystemLog::SystemLog(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

// The log type is not used, so every type looks the same on standard error.
void SystemLog::write(LogType, std::string_view line) const {
    std::string out(line);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

// The level field starts at none, so no filtered line is written until a level is set.
Logging::Logging() : logger_(defaultSubsystem(), "Ostrel") {}

Logging& Logging::shared() {
    // Created once, never destroyed: lines may still be written while statics are torn down.
    static Logging* instance = new Logging();
    return *instance;
}

std::optional<Logging::LogLevel> Logging::logLevelFromRawValue(int rawValue) {
    if (rawValue < 1 || rawValue > 4) return std::nullopt;
    return static_cast<LogLevel>(rawValue);
}

std::optional<Logging::LoggingCallback> Logging::loggingCallback() const {
    std::lock_guard lock(callbackMutex_);
    if (!loggingCallback_) return std::nullopt;
    return *loggingCallback_;
}

void Logging::setLoggingCallback(std::optional<LoggingCallback> callback) {
    std::shared_ptr<const LoggingCallback> next;
    // An empty function is treated like nullopt, so installing {} removes the callback instead of
    // storing one that would throw bad_function_call when called.
    if (callback && *callback) next = std::make_shared<const LoggingCallback>(std::move(*callback));
    std::lock_guard lock(callbackMutex_);
    loggingCallback_ = std::move(next);
}

void Logging::write(LogType type, const std::string& line) const {
    std::shared_ptr<const LoggingCallback> callback;
    {
        std::lock_guard lock(callbackMutex_);
        // Copying the shared pointer keeps the callback alive if another thread replaces it, and
        // lets it run without the mutex held, so a callback that logs does not deadlock.
        callback = loggingCallback_;
    }
    if (callback) {
        (*callback)(line);
        // With a callback installed, the standard-error sink is skipped entirely.
        return;
    }
    logger_.write(type, line);
}

// The separator goes only between items, and an empty list gives an empty line.
std::string Logging::join(std::initializer_list<LogItem> items, std::string_view separator) {
    std::string line;
    bool first = true;
    for (const LogItem& item : items) {
        if (!first) line += separator;
        line += item.text;
        first = false;
    }
    return line;
}

bool Logging::passes(LogLevel lineLevel) {
    LogLevel current = shared().logLevel();
    if (current == LogLevel::none) return false;
    // A line passes when its level is at least the current one: at info (2), debug (1) lines are
    // dropped and info and error lines pass; none (4) drops even error (3).
    return static_cast<int>(current) <= static_cast<int>(lineLevel);
}

void Logging::emitLine(LogLevel lineLevel, LogType type, std::string_view text) {
    if (!passes(lineLevel)) return;
    shared().write(type, std::string(text));
}

void Logging::debug(std::string_view text) { emitLine(LogLevel::debug, LogType::debug, text); }
void Logging::info(std::string_view text) { emitLine(LogLevel::info, LogType::info, text); }
void Logging::error(std::string_view text) { emitLine(LogLevel::error, LogType::error, text); }

void Logging::debug(std::initializer_list<LogItem> items, std::string_view separator, std::string_view) {
    // The items are already described at the call site, so their text is built even when the level
    // drops the line.
    if (passes(LogLevel::debug)) shared().write(LogType::debug, join(items, separator));
}

void Logging::info(std::initializer_list<LogItem> items, std::string_view separator, std::string_view) {
    if (passes(LogLevel::info)) shared().write(LogType::info, join(items, separator));
}

void Logging::error(std::initializer_list<LogItem> items, std::string_view separator, std::string_view) {
    if (passes(LogLevel::error)) shared().write(LogType::error, join(items, separator));
}

void Logging::log(std::initializer_list<LogItem> items, std::string_view separator, std::string_view,
                  LogType type) {
    write(type, join(items, separator));
}

std::string Logging::formatTimeWithPercentage(double time, double runs, double fullPipelineDuration) {
    double ms = time * 1000.0;
    double perRun = runs > 0 ? ms / runs : 0.0;
    // Time is in seconds and the full duration in ms; e.g. 0.5 s, 4 runs and 1000 ms give 500 ms,
    // 125 ms/run and a 50% share. Zero runs give 0 ms/run.
    double share = ms / fullPipelineDuration * 100.0;
    return formatFixed(ms, 2, 8) + " ms / " + formatFixed(runs, 0, 6) + " runs (" + formatFixed(perRun, 2, 8) +
           " ms/run) " + formatFixed(share, 2, 5) + "%";
}

std::uint64_t Logging::getMemoryUsage() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long sizePages = 0;
    unsigned long long residentPages = 0;
    // statm lists total size then resident size in pages, and only the second is used; a missing
    // file or parse failure gives 0.
    if (!(statm >> sizePages >> residentPages)) return 0;
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return 0;
    // The shift by 20 turns bytes into whole MiB, truncating: 3000 pages of 4096 bytes are
    // 12,288,000 bytes and print as 11.
    return (residentPages * static_cast<unsigned long long>(pageSize)) >> 20;
}

void Logging::logCurrentMemoryUsage(std::string_view message) {
    // The level is checked first so /proc is read only when the line will be written.
    if (!passes(LogLevel::debug)) return;
    std::string line(message);
    line += " - Memory usage: ";
    line += std::to_string(getMemoryUsage());
    line += " MB";
    shared().write(LogType::debug, line);
}

SignpostInterval Logging::beginSignpost(std::string_view name, const Signposter&) {
    // The interval is only a record, with an id unique in the process; nothing is sent anywhere.
    return SignpostInterval{name, nextSignpostId.fetch_add(1, std::memory_order_relaxed), true};
}

void Logging::endSignpost(std::string_view, SignpostInterval& interval, const Signposter&) {
    interval.open = false;
}

// Each signposter's log and state are built on first use, once even under concurrent first calls,
// and never freed, like the shared logger.
#define OSTRELCORE_SIGNPOSTER(Name, Category)                                   \
    const SystemLog& Logging::Name::logger() {                                  \
        static const SystemLog* log = new SystemLog("com.ostrel.murova", Category); \
        return *log;                                                            \
    }                                                                           \
    const Signposter& Logging::Name::signposter() {                             \
        static const Signposter* s = new Signposter{logger()};                  \
        return *s;                                                              \
    }

OSTRELCORE_SIGNPOSTER(AudioEncoding, "AudioEncoding")
OSTRELCORE_SIGNPOSTER(FeatureExtractor, "FeatureExtractor")
OSTRELCORE_SIGNPOSTER(TranscribeTask, "TranscribeTask")

#undef OSTRELCORE_SIGNPOSTER

void logCurrentMemoryUsage(std::string_view message) { Logging::logCurrentMemoryUsage(message); }
std::uint64_t getMemoryUsage() { return Logging::getMemoryUsage(); }

}  // namespace ostrelcore
