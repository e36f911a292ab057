#pragma once
// The recognizer's process-wide logger: a level filter in front of two sinks, a callback the
// host installs or the system log (standard error here). Also the timing-row formatter of the
// timing report, the memory-usage line and no-op performance signposts.
#include <atomic>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace ostrelcore {

// Renders a value the way the recognizer prints it in a log line: texts as they are,
// booleans as true/false, floats in their shortest round-trip form ("1.0", "0.25", "inf").
std::string describeFloat(double value, bool singlePrecision);

template <typename T>
std::string describe(const T& value) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<D, char>) {
        return std::string(1, value);
    } else if constexpr (std::is_floating_point_v<D>) {
        return describeFloat(static_cast<double>(value), std::is_same_v<D, float>);
    } else if constexpr (std::is_integral_v<D>) {
        return std::to_string(value);
    } else {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}

// One item of a log line, turned into text where the call is made.
struct LogItem {
    template <typename T>
    LogItem(const T& value) : text(describe(value)) {}  // NOLINT: implicit on purpose
    std::string text;
};

// The system-log types a line can be written with.
enum class LogType { debug, info, error, fault, defaultType };

// The sink behind the system log: one line on standard error per message.
class SystemLog {
public:
    SystemLog(std::string subsystem, std::string category);
    void write(LogType type, std::string_view line) const;
    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

private:
    std::string subsystem_;
    std::string category_;
};

// Performance intervals. There is no system profiler to feed here, so beginning and ending
// an interval only create and consume its state.
struct Signposter {
    SystemLog log;
};

struct SignpostInterval {
    std::string_view name;
    std::uint64_t id = 0;
    bool open = false;
};

class Logging {
public:
    enum class LogLevel : int { debug = 1, info = 2, error = 3, none = 4 };
    // Any integer but 1 to 4 gives no level.
    static std::optional<LogLevel> logLevelFromRawValue(int rawValue);

    using LoggingCallback = std::function<void(const std::string&)>;

    // The one instance, created on first use with level none and no callback.
    static Logging& shared();

    Logging(const Logging&) = delete;
    Logging& operator=(const Logging&) = delete;

    LogLevel logLevel() const { return logLevel_.load(std::memory_order_acquire); }
    void setLogLevel(LogLevel level) { logLevel_.store(level, std::memory_order_release); }

    // The installed callback, if any; an empty function removes it.
    std::optional<LoggingCallback> loggingCallback() const;
    void setLoggingCallback(std::optional<LoggingCallback> callback);

    const SystemLog& logger() const { return logger_; }

    // Lines at the three levels, filtered by the shared logger's level. The terminator is
    // accepted for symmetry with print-style calls and never written.
    static void debug(std::string_view text);
    static void info(std::string_view text);
    static void error(std::string_view text);
    static void debug(std::initializer_list<LogItem> items, std::string_view separator = " ",
                      std::string_view terminator = "\n");
    static void info(std::initializer_list<LogItem> items, std::string_view separator = " ",
                     std::string_view terminator = "\n");
    static void error(std::initializer_list<LogItem> items, std::string_view separator = " ",
                      std::string_view terminator = "\n");

    // Writes the line with the given type without consulting the level.
    void log(std::initializer_list<LogItem> items, std::string_view separator = " ",
             std::string_view terminator = "\n", LogType type = LogType::defaultType);

    // "%8.2f ms / %6.0f runs (%8.2f ms/run) %5.2f%%" of the time in ms, the runs, the time
    // per run and the share of the full pipeline (given in milliseconds).
    static std::string formatTimeWithPercentage(double time, double runs, double fullPipelineDuration);

    // Debug line "<message> - Memory usage: <MiB> MB".
    static void logCurrentMemoryUsage(std::string_view message);
    // Resident memory of the process in whole MiB; 0 when it cannot be read.
    static std::uint64_t getMemoryUsage();

    static SignpostInterval beginSignpost(std::string_view name, const Signposter& signposter);
    static void endSignpost(std::string_view name, SignpostInterval& interval, const Signposter& signposter);

    // The recognizer's three signposters.
    struct AudioEncoding {
        static const SystemLog& logger();
        static const Signposter& signposter();
    };
    struct FeatureExtractor {
        static const SystemLog& logger();
        static const Signposter& signposter();
    };
    struct TranscribeTask {
        static const SystemLog& logger();
        static const Signposter& signposter();
    };

private:
    Logging();
    void write(LogType type, const std::string& line) const;
    static std::string join(std::initializer_list<LogItem> items, std::string_view separator);
    static bool passes(LogLevel lineLevel);
    static void emitLine(LogLevel lineLevel, LogType type, std::string_view text);

    std::atomic<LogLevel> logLevel_{LogLevel::none};
    mutable std::mutex callbackMutex_;
    std::shared_ptr<const LoggingCallback> loggingCallback_;
    SystemLog logger_;
};

using LogLevel = Logging::LogLevel;

// Module-level forms of the memory operations.
void logCurrentMemoryUsage(std::string_view message);
std::uint64_t getMemoryUsage();

}  // namespace ostrelcore
