/*
 * Appends one JSON line per dictation to the timing log and trims the file back when it grows too
 * long. record queues work on the serial executor, where write formats the line, appends it and
 * updates lineCount_. lineCount_ is read from the file only on an instance's first write; after
 * that it is kept by counting, and a trim resets it to the number of lines kept. The helpers
 * return Expected errors, which write only logs.
 */
#include "kit/TimingLog.h"

#include "kit/TimingLogPolicy.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Expected.h"
#include "platform/core/Logging.h"
#include "platform/core/Paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace kit {
namespace {

using platform::core::Error;
using platform::core::Expected;
using platform::core::unexpected;

Error osError(const std::string& what, const std::filesystem::path& path) {
    // errno is read here, so this is called right after the failing call and before close, which
    // could change errno.
    return Error{errno, what + " " + path.string() + ": " + std::strerror(errno)};
}

// Whether the log's name holds a plain file of its own (not a link to somewhere else).
bool isPlainFile(const std::filesystem::path& file) {
    std::error_code ec;
    // symlink_status does not follow links; a missing file or a link gives false, and ec absorbs
    // the lookup error.
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec));
}

Expected<void, Error> append(const std::filesystem::path& file, const std::string& text) {
    auto folder = platform::core::Paths::ensureDirectory(file.parent_path());
    if (!folder) return unexpected(folder.error());
    // Anything but a plain file at the name (a link planted there) is replaced by a new log:
    // the log is written in its folder only.
    if (!isPlainFile(file)) return platform::core::writeFileAtomically(file, text);
    // O_NOFOLLOW makes the open fail if a link replaces the file after the check above.
    int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return unexpected(osError("cannot open", file));
    if (::lseek(fd, 0, SEEK_END) < 0) {
        auto error = osError("cannot seek in", file);
        ::close(fd);
        return unexpected(error);
    }
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        // An interrupted write is retried; a return of 0 is treated as a failure so the loop
        // cannot spin forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            auto error = osError("cannot write", file);
            ::close(fd);
            return unexpected(error);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
    return {};
}

std::size_t countLines(const std::filesystem::path& file) {
    if (!isPlainFile(file)) return 0;
    auto text = platform::core::readFile(file);
    if (!text) return 0;
    return static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n'));
}

Expected<std::size_t, Error> trim(const std::filesystem::path& file) {
    auto text = platform::core::readFile(file);
    if (!text) return unexpected(Error{EIO, "cannot read " + file.string() + " to trim it"});
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Running i up to size() includes the text after the last newline, so a file that ends in "\n"
    // yields a trailing empty piece, which trimmed drops as blank.
    for (std::size_t i = 0; i <= text->size(); ++i) {
        if (i == text->size() || (*text)[i] == '\n') {
            lines.push_back(text->substr(start, i - start));
            start = i + 1;
        }
    }
    const auto kept = TimingLogPolicy::trimmed(lines);
    std::string out;
    for (const auto& line : kept) out += line + "\n";
    auto written = platform::core::writeFileAtomically(file, out);
    if (!written) return unexpected(written.error());
    return kept.size();
}

}  // namespace

TimingLog::TimingLog(std::optional<std::filesystem::path> baseDirectory)
    : url_(baseDirectory.value_or(platform::core::Paths::applicationSupport()) / fileName) {}

TimingLog& TimingLog::shared() {
    // A function-local static is built once, on the first call, and that start-up is thread-safe.
    static TimingLog log;
    return log;
}

void TimingLog::record(DictationTiming timing) {
    // The lambda captures this, so the log must outlive every record it has queued.
    executor_.async([this, timing = std::move(timing)] { write(timing); });
}

void TimingLog::waitUntilIdle() {
    // On a serial executor, an empty synchronous task returns only after all earlier tasks have
    // finished.
    executor_.sync([] {});
}

void TimingLog::write(const DictationTiming& timing) {
    auto line = timing.line();
    if (!line) return;
    // The file is counted only on an instance's first write; lines added later by anything else
    // are not seen.
    const std::size_t before = lineCount_ ? *lineCount_ : countLines(url_);
    auto appended = append(url_, *line + "\n");
    // A failed append leaves lineCount_ unchanged, so an unset count is read from the file again
    // next time.
    if (!appended) {
        platform::core::Log::event(platform::core::Emoji::warning, "TimingLog: " + appended.error().message);
        return;
    }
    // Example: 1200 + 1 = 1201, which passes shouldTrim, and the file is cut to its newest 1000
    // lines.
    lineCount_ = before + 1;
    if (!TimingLogPolicy::shouldTrim(*lineCount_)) return;
    auto trimmed = trim(url_);
    if (!trimmed) {
        platform::core::Log::event(platform::core::Emoji::warning, "TimingLog: " + trimmed.error().message);
        return;
    }
    // Blank lines are dropped during the trim, so the count can be below 1000.
    lineCount_ = *trimmed;
}

}  // namespace kit
