/*
 * Writes log lines to standard output under one mutex, and passes each line to an optional sink
 * that setSink replaces under the same mutex.
 */
#include "platform/core/Logging.h"

#include <cstdio>
#include <mutex>

namespace platform::core::Log {
namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
Sink& sinkRef() {
    static Sink s;
    return s;
}
}  // namespace

void line(std::string_view text) {
    std::lock_guard lock(logMutex());
    std::string out(text);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    // The sink runs while the mutex is held and gets the text without its newline, so a sink must
    // not log itself.
    if (auto& sink = sinkRef()) sink(std::string(text));
}

void event(std::string_view emoji, std::string_view text) {
    std::string s(emoji);
    s += ' ';
    s += text;
    line(s);
}

const std::string& frameLine() {
    static const std::string frame = [] {
        std::string s;
        for (int i = 0; i < 46; ++i) s += "─";
        return s;
    }();
    return frame;
}

void frame() { line(frameLine()); }

void setSink(Sink sink) {
    std::lock_guard lock(logMutex());
    sinkRef() = std::move(sink);
}

}  // namespace platform::core::Log
