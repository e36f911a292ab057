/*
 * Tests dictation timing records and their log. DictationTiming encodes to one JSON line with
 * sorted keys, and decode() reverses it. DictationProbe collects per-stage durations, splitting
 * session time at key-up. TimingLogPolicy decides when the log is trimmed and what is kept.
 * TimingLog appends records to timings.jsonl on a background queue, so tests call waitUntilIdle()
 * before reading the file.
 */
#include "TempDir.h"
#include "kit/DictationProbe.h"
#include "kit/DictationTiming.h"
#include "kit/TimingLog.h"
#include "kit/TimingLogPolicy.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Logging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using kit::DictationProbe;
using kit::DictationTiming;
using kit::TimingLog;
namespace TimingLogPolicy = kit::TimingLogPolicy;
using platform::core::readFile;

namespace {

// Fills every field that line() needs and leaves the optional durations, such as styleMs, unset.
DictationTiming sample() {
    DictationTiming t;
    t.at = 1765700000;
    t.audio = 3.5;
    t.engine = "local:openai/whisper-base";
    t.language = "de";
    t.words = 7;
    t.micMs = 12.25;
    t.vadMs = 4;
    t.transcribeMs = 812.5;
    t.totalMs = 830.125;
    return t;
}

// Splits on "\n"; text after the last newline is not returned, which suits files whose lines all
// end with a newline.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return lines;
}

// Produces one {"n":i} line for each i from `from` up to but not including `to`.
std::string numbered(int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i) out += "{\"n\":" + std::to_string(i) + "}\n";
    return out;
}

}  // namespace

TEST(DictationTiming, LineByteForByte) {
    auto t = sample();
    // Keys are sorted, the "/" in the engine name is escaped, and whole numbers such as vadMs 4
    // print without a fraction.
    EXPECT_EQ(*t.line(),
              R"({"at":1765700000,"audio":3.5,"engine":"local:openai\/whisper-base","language":"de","micMs":12.25,)"
              R"("totalMs":830.125,"transcribeMs":812.5,"vadMs":4,"words":7})");
    t.styleMs = 0.1;
    t.provider = "groq";
    t.sessionWarmMs = 1;
    t.sessionBlockingMs = 2.5;
    t.micMs.reset();
    t.engine = "cloud";
    // Unset optionals such as micMs are omitted and newly set ones appear in key order.
    EXPECT_EQ(*t.line(),
              R"({"at":1765700000,"audio":3.5,"engine":"cloud","language":"de","provider":"groq",)"
              R"("sessionBlockingMs":2.5,"sessionWarmMs":1,"styleMs":0.1,"totalMs":830.125,"transcribeMs":812.5,)"
              R"("vadMs":4,"words":7})");
    EXPECT_EQ(DictationTiming::decode(*t.line()), t);
    EXPECT_EQ(DictationTiming::decode(*sample().line()), sample());
    // A line that lacks the required fields does not decode.
    EXPECT_FALSE(DictationTiming::decode(R"({"at":1})"));
}

TEST(DictationTiming, NonFiniteDurationsCannotBeEncoded) {
    auto t = sample();
    t.totalMs = std::numeric_limits<double>::infinity();
    // A non-finite value in a required or an optional duration makes line() return nothing.
    EXPECT_FALSE(t.line());
    t = sample();
    t.styleMs = std::nan("");
    EXPECT_FALSE(t.line());
}

TEST(DictationTiming, WordCount) {
    EXPECT_EQ(DictationTiming::wordCount(""), 0);
    EXPECT_EQ(DictationTiming::wordCount("  one\ttwo\n\nthree  "), 3);
    // No-break and ideographic spaces separate words as well.
    EXPECT_EQ(DictationTiming::wordCount("a\u00A0b\u3000c"), 3);
}

TEST(DictationProbe, SessionTimeSplitsAtKeyUp) {
    DictationProbe probe;
    probe.noteMic(10);
    probe.noteSession(5);
    probe.noteSession(2.5);
    probe.markKeyUp();
    probe.noteSession(4);
    probe.noteVAD(3);
    probe.noteProvider(std::string("groq"));
    // Session time before key-up adds up to the warm 7.5 ms (5 + 2.5); after key-up it is the
    // blocking 4 ms.
    EXPECT_EQ(probe.snapshot(), (DictationProbe::Snapshot{10.0, 3.0, 7.5, 4.0, std::string("groq")}));
    probe.reset();
    EXPECT_EQ(probe.snapshot(), DictationProbe::Snapshot{});
    // reset() also clears the key-up mark, so session time counts as warm again.
    probe.noteSession(1);  // the key is down again after reset
    EXPECT_EQ(probe.snapshot().sessionWarmMs, 1.0);
    EXPECT_FALSE(probe.snapshot().sessionBlockingMs);
}

TEST(TimingLogPolicy, TrimRule) {
    EXPECT_FALSE(TimingLogPolicy::shouldTrim(1200));
    EXPECT_TRUE(TimingLogPolicy::shouldTrim(1201));
    std::vector<std::string> lines;
    for (int i = 0; i < 1001; ++i) lines.push_back(std::to_string(i));
    auto kept = TimingLogPolicy::trimmed(lines);
    ASSERT_EQ(kept.size(), 1000u);
    // Trimming 1001 lines keeps the newest 1000, dropping "0".
    EXPECT_EQ(kept.front(), "1");
    // Blank and whitespace-only lines are dropped.
    EXPECT_EQ(TimingLogPolicy::trimmed({"a", "", " \t ", "b"}), (std::vector<std::string>{"a", "b"}));
}

TEST(TimingLog, FirstRecordCreatesFolderAndFile) {
    kittest::TempDir tmp;
    TimingLog log(tmp.path() / "new" / "Zeduv");
    log.record(sample());
    auto skipped = sample();
    skipped.audio = std::nan("");
    // A record with NaN audio cannot be encoded, so nothing is written for it.
    log.record(skipped);
    log.waitUntilIdle();
    // The missing "new/Zeduv" folders are created by the first record.
    EXPECT_EQ(*readFile(log.url()), *sample().line() + "\n");
}

TEST(TimingLog, TrimsAt1201ToTheNewest1000) {
    kittest::TempDir tmp;
    // 1200 lines at launch, some of them blank.
    std::string existing = numbered(0, 600) + "\n  \n" + numbered(600, 1198);
    // 600 numbered lines, an empty line, a blank line and 598 more numbered lines make 1200
    // newlines.
    ASSERT_EQ(std::count(existing.begin(), existing.end(), '\n'), 1200);
    ASSERT_TRUE(platform::core::writeFileAtomically(tmp.path() / "timings.jsonl", existing));
    TimingLog log(tmp.path());
    log.record(sample());
    log.waitUntilIdle();
    auto lines = linesOf(*readFile(log.url()));
    ASSERT_EQ(lines.size(), 1000u);
    // The new record makes 1201 lines, which exceeds the limit; the two blanks are dropped,
    // leaving 1199, and the oldest 199 are cut, so the file starts at n=199.
    EXPECT_EQ(lines.front(), "{\"n\":199}");
    EXPECT_EQ(lines.back(), *sample().line());
    // The count is known now: 200 more records grow the file to 1200 without a trim.
    for (int i = 0; i < 200; ++i) log.record(sample());
    log.waitUntilIdle();
    EXPECT_EQ(linesOf(*readFile(log.url())).size(), 1200u);
    log.record(sample());
    log.waitUntilIdle();
    // The 1201st line triggers a trim back to 1000.
    EXPECT_EQ(linesOf(*readFile(log.url())).size(), 1000u);
}

// A link planted at the log's name, to a file or to nowhere, is replaced by the log: what
// it points to is never written.
TEST(TimingLog, ALinkAtTheLogsNameIsNotFollowed) {
    kittest::TempDir tmp;
    std::filesystem::create_directories(tmp.path() / "app");
    std::ofstream(tmp.path() / "outside.txt") << "keep\n";
    for (const char* target : {"outside.txt", "nowhere.txt"}) {
        SCOPED_TRACE(target);
        const auto link = tmp.path() / "app" / TimingLog::fileName;
        // Clears the link left by the previous iteration before planting the next one.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(tmp.path() / target, link);
        TimingLog log(tmp.path() / "app");
        log.record(sample());
        log.record(sample());
        log.waitUntilIdle();
        EXPECT_FALSE(std::filesystem::is_symlink(log.url()));
        EXPECT_EQ(*readFile(log.url()), *sample().line() + "\n" + *sample().line() + "\n");
    }
    EXPECT_EQ(*readFile(tmp.path() / "outside.txt"), "keep\n");
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "nowhere.txt"));
}

TEST(TimingLog, ConcurrentRecordsGiveWholeLines) {
    kittest::TempDir tmp;
    TimingLog log(tmp.path());
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&log, i] {
            auto t = sample();
            t.words = i;
            for (int k = 0; k < 25; ++k) log.record(t);
        });
    for (auto& t : threads) t.join();
    log.waitUntilIdle();
    auto lines = linesOf(*readFile(log.url()));
    // Eight threads writing 25 records each give 200 lines, and each one must decode, so no line
    // may be interleaved with another.
    ASSERT_EQ(lines.size(), 200u);
    for (const auto& line : lines) EXPECT_TRUE(DictationTiming::decode(line)) << line;
}

TEST(TimingLog, FailuresArePrintedNotThrown) {
    kittest::TempDir tmp;
    std::ofstream(tmp.path() / "file") << "x";
    std::vector<std::string> lines;
    platform::core::Log::setSink([&](const std::string& l) { lines.push_back(l); });
    // The log folder lies below a regular file, so it cannot be created.
    TimingLog log(tmp.path() / "file" / "below");
    log.record(sample());
    log.waitUntilIdle();
    platform::core::Log::setSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    // The failure produces one log line with this prefix, and record() returns without throwing.
    EXPECT_EQ(lines[0].rfind("⚠️ TimingLog: ", 0), 0u);
}
