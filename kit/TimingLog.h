#pragma once
// The timing log, <application support>/timings.jsonl: one JSON line per finished
// dictation, trimmed to the newest 1000 lines when it grows past 1200. Records are written
// one at a time, in call order, on the log's own serial executor; callers do not wait and
// are never told of a failure (it is printed as "⚠️ TimingLog: ...").
#include "kit/DictationTiming.h"
#include "platform/core/Dispatch.h"

#include <cstddef>
#include <filesystem>
#include <optional>

namespace kit {

class TimingLog {
public:
    static constexpr const char* fileName = "timings.jsonl";

    // The folder that holds the log; by default the application-support folder.
    explicit TimingLog(std::optional<std::filesystem::path> baseDirectory = std::nullopt);
    // The process's log, created on first use.
    static TimingLog& shared();

    const std::filesystem::path& url() const { return url_; }
    // Queues the record; returns at once.
    void record(DictationTiming timing);
    // Waits until every queued record is written (tests, shutdown).
    void waitUntilIdle();

private:
    void write(const DictationTiming& timing);

    std::filesystem::path url_;
    std::optional<std::size_t> lineCount_;  // touched on the executor only
    platform::core::SerialExecutor executor_;
};

}  // namespace kit
