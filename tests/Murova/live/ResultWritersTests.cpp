/*
 * Tests the SubRip, WebVTT and JSON result writers against files they write into a temporary
 * folder. Each test builds a TranscriptionResult from hand-timed segments, calls write with a base
 * name and reads the file back for comparison. Together they pin the cue layout, time formatting
 * in single precision, how word timings replace segment cues, the rewriting of cue text, the JSON
 * key order, and that a refused write leaves no file behind. On success write gives a file URL; on
 * failure it gives an error with a message and a kind.
 */
#include "Murova/WriteJSON.h"
#include "Murova/WriteSRT.h"
#include "Murova/WriteVTT.h"
#include "TestSupport.h"
#include "platform/core/AtomicFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace murova;
namespace fs = std::filesystem;

namespace {

// Sets only the times, the text and the optional word list. An absent list and an empty list are
// different inputs: the empty list still gives a segment cue, as the numbering test shows.
TranscriptionSegment timedSegment(float start, float end, std::string text, std::optional<std::vector<WordTiming>> words = {}) {
    TranscriptionSegment s;
    s.start = start;
    s.end = end;
    s.text = std::move(text);
    s.words = std::move(words);
    return s;
}

// Aggregate order is text, a value-initialised second member, start, end, probability.
WordTiming word(std::string text, float start, float end) { return WordTiming{std::move(text), {}, start, end, 0.9f}; }

// Yields "<missing>" when the file cannot be read, so a file that was never written fails the
// equality checks with a readable value.
std::string read(const fs::path& path) { return platform::core::readFile(path).value_or("<missing>"); }

// A folder is empty exactly when a fresh iterator over it equals the end iterator.
bool isEmptyFolder(const fs::path& folder) { return fs::directory_iterator(folder) == fs::directory_iterator(); }

}  // namespace

// SubRip always shows hours and uses a comma before the milliseconds. WebVTT writes a header,
// drops hours under one hour and uses a dot. Both formats close each cue with a blank line.
TEST(ResultWriters, HelloSegmentAsSubRipAndWebVTT) {
    testsupport::TempDir dir;
    TranscriptionResult result("Hello", {timedSegment(0.0f, 2.5f, "Hello")}, "en", {});
    auto srt = WriteSRT(dir.path().string()).write(result, "out");
    auto vtt = WriteVTT(dir.path().string()).write(result, "out");
    ASSERT_TRUE(srt) << srt.error().message;
    ASSERT_TRUE(vtt) << vtt.error().message;
    EXPECT_EQ(read(dir / "out.srt"), "1\n00:00:00,000 --> 00:00:02,500\nHello\n\n");
    EXPECT_EQ(read(dir / "out.vtt"), "WEBVTT\n\n00:00.000 --> 00:02.500\nHello\n\n");
    EXPECT_EQ(*srt, "file://" + (dir / "out.srt").string());
}

// The second argument forces the hours field and the third is the millisecond separator. For
// example, 75.25 s is 1 min 15.25 s, which gives "01:15.250".
TEST(ResultWriters, FormatTimeTruncatesInSinglePrecision) {
    WriteSRT writer("/tmp");
    struct Case {
        float seconds;
        bool hours;
        const char* marker;
        const char* expected;
    };
    for (const auto& c : std::vector<Case>{
             {3.5f, true, ",", "00:00:03,500"},
             {75.25f, false, ".", "01:15.250"},
             {3725.1f, false, ".", "01:02:05.100"},  // double maths would give .099
             {59.9999f, true, ",", "00:00:59,999"},  // never rounded up to a minute
             {3600.0f, false, ".", "01:00:00.000"},  // hours appear once they reach one
             {0.0f, false, ".", "00:00.000"},
         }) {
        EXPECT_EQ(writer.formatTime(c.seconds, c.hours, c.marker), c.expected) << c.seconds;
    }
    // Not a time: no undefined conversion, zero instead.
    EXPECT_EQ(writer.formatTime(std::nanf(""), true, ","), "00:00:00,000");
    // A negative time is clamped to zero in the same way.
    EXPECT_EQ(writer.formatTime(-4.0f, false, "."), "00:00.000");
}

// Each word becomes its own cue, so the two worded segments give cues 1 to 4. The segment with an
// empty word list gets a segment cue numbered 5, which shows the numbering runs on across
// segments.
TEST(ResultWriters, WordsMakeTheCuesAndNumberingRunsOn) {
    testsupport::TempDir dir;
    TranscriptionResult result("", {timedSegment(0, 1, "a b", std::vector{word("a", 0, 0.5f), word("b", 0.5f, 1)}),
                                    timedSegment(1, 2, "c d", std::vector{word("c", 1, 1.5f), word("d", 1.5f, 2)}),
                                    timedSegment(2, 3, "plain", std::vector<WordTiming>{})},
                               "en", {});
    ASSERT_TRUE(WriteSRT(dir.path().string()).write(result, "out"));
    const auto srt = read(dir / "out.srt");
    EXPECT_EQ(srt.substr(0, 2), "1\n");
    EXPECT_NE(srt.find("\n4\n00:00:01,500 --> 00:00:02,000\nd\n\n"), std::string::npos) << srt;
    EXPECT_NE(srt.find("\n5\n00:00:02,000 --> 00:00:03,000\nplain\n\n"), std::string::npos) << "empty word list: segment cue";
    EXPECT_EQ(srt.find("a b"), std::string::npos) << "no segment cue beside its words";
}

// A default result has no segments, so the SubRip file exists but is empty and the WebVTT file
// holds only its header. The base name keeps "a.wav" and the format's extension is appended to it.
TEST(ResultWriters, EmptyResultAndNamesWithExtensions) {
    testsupport::TempDir dir;
    TranscriptionResult empty;
    ASSERT_TRUE(WriteSRT(dir.path().string()).write(empty, "a.wav"));
    ASSERT_TRUE(WriteVTT(dir.path().string()).write(empty, "a.wav"));
    EXPECT_EQ(fs::file_size(dir / "a.wav.srt"), 0u);
    EXPECT_EQ(read(dir / "a.wav.vtt"), "WEBVTT\n\n");
}

// Expected rewriting: the blank line is removed so it cannot end the cue early, CRLF becomes LF,
// the trailing newline adds no line, and "-->" is shortened. WebVTT also escapes '<' and '&' but
// leaves '>' as it is.
TEST(ResultWriters, CueTextCannotBreakItsCue) {
    testsupport::TempDir dir;
    TranscriptionResult result("", {timedSegment(0, 1, "one\n\n2\r\n00:00 --> 00:05\n<b>R&D</b>\n")}, "en", {});
    ASSERT_TRUE(WriteSRT(dir.path().string()).write(result, "out"));
    ASSERT_TRUE(WriteVTT(dir.path().string()).write(result, "out"));
    EXPECT_EQ(read(dir / "out.srt"), "1\n00:00:00,000 --> 00:00:01,000\none\n2\n00:00 -> 00:05\n<b>R&D</b>\n\n");
    EXPECT_EQ(read(dir / "out.vtt"),
              "WEBVTT\n\n00:00.000 --> 00:01.000\none\n2\n00:00 -> 00:05\n&lt;b>R&amp;D&lt;/b>\n\n");
}

// Each hyphen run of two or more directly before '>' becomes "->", so "a -----> b" becomes "a ->
// b". Hyphens split from the '>' by a space or a newline stay as they are. CRLF is turned into LF
// before arrows are found, which is why "--\r\n-->" becomes "--\n->".
TEST(ResultWriters, NoArrowSurvivesInCueText) {
    struct Case {
        const char* text;
        const char* cue;
    };
    const Case cases[] = {
        {"a --> b", "a -> b"},     {"a ---> b", "a -> b"},       {"a -----> b", "a -> b"},
        {"-->-->", "->->"},        {"--->>", "->>"},             {"a --\n> b", "a --\n> b"},
        {"<!-- -->", "<!-- ->"},   {"a -- > b", "a -- > b"},     {"--\r\n-->", "--\n->"},
    };
    for (const auto& c : cases) {
        const std::string srt = ResultWriting::subRipCueText(c.text);
        EXPECT_EQ(srt, c.cue) << c.text;
        EXPECT_EQ(srt.find("-->"), std::string::npos) << c.text;
        EXPECT_EQ(ResultWriting::webVTTCueText(c.text).find("-->"), std::string::npos) << c.text;
    }
}

// The folder name has a space so that the URL check sees it written as %20. The lookup at()
// matches a key only at the start of a line with two-space indent, so only top-level keys count.
// An absent seek time is written as null and is the last key before the closing brace.
TEST(ResultWriters, JsonKeepsKeyOrderAndNullSeekTime) {
    testsupport::TempDir dir;
    const fs::path folder = dir / "x y";
    fs::create_directories(folder);
    TranscriptionResult result("Hello", {timedSegment(0, 2.5f, "Hello")}, "en", {});
    auto url = WriteJSON(folder.string()).write(result, "out");
    ASSERT_TRUE(url) << url.error().message;
    EXPECT_EQ(*url, "file://" + dir.path().string() + "/x%20y/out.json");
    const auto text = read(folder / "out.json");
    const auto at = [&](const char* key) { return text.find(std::string("\n  \"") + key + "\""); };
    EXPECT_LT(at("text"), at("segments"));
    EXPECT_LT(at("segments"), at("language"));
    EXPECT_LT(at("language"), at("timings"));
    EXPECT_LT(at("timings"), at("seekTime"));
    EXPECT_NE(text.find("\n  \"seekTime\": null\n}"), std::string::npos) << text;
    EXPECT_EQ(text.substr(0, 4), "{\n  ") << "two-space indentation";
}

// Every writer refuses a base name that climbs out, contains a slash or is empty, and refuses a
// NaN segment end or word start. JSON also refuses an infinite seek time, and SubRip and WebVTT
// refuse a negative start. After all the refusals the folder must still be empty, with no partial
// file left.
TEST(ResultWriters, RefusedWritesCreateNothing) {
    testsupport::TempDir dir;
    TranscriptionResult good("Hello", {timedSegment(0, 1, "Hello")}, "en", {});
    TranscriptionResult nan("Hello", {timedSegment(0, std::nanf(""), "Hello")}, "en", {});
    TranscriptionResult nanWord("", {timedSegment(0, 1, "x", std::vector{word("x", std::nanf(""), 1)})}, "en", {});
    TranscriptionResult negative("", {timedSegment(-1.0f, 1, "x")}, "en", {});
    TranscriptionResult nanSeek("Hello", {}, "en", {}, std::numeric_limits<float>::infinity());
    const std::string missing = (dir / "missing").string();
    const std::string here = dir.path().string();
    std::vector<std::unique_ptr<ResultWriting>> writers;
    writers.push_back(std::make_unique<WriteJSON>(here));
    writers.push_back(std::make_unique<WriteSRT>(here));
    writers.push_back(std::make_unique<WriteVTT>(here));
    for (auto& writer : writers) {
        EXPECT_FALSE(writer->write(good, "../x")) << "a base name never leaves the folder";
        EXPECT_FALSE(writer->write(good, "a/b"));
        EXPECT_FALSE(writer->write(good, ""));
        EXPECT_FALSE(writer->write(nan, "nan"));
        EXPECT_FALSE(writer->write(nanWord, "word"));
    }
    EXPECT_FALSE(WriteJSON(here).write(nanSeek, "seek"));
    EXPECT_FALSE(WriteSRT(here).write(negative, "negative"));
    EXPECT_FALSE(WriteVTT(here).write(negative, "negative"));
    EXPECT_TRUE(isEmptyFolder(dir.path()));
    // "../x" must not have landed in the parent folder either.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "x.json"));
    // A folder that does not exist gives an error of kind file, and the writer does not create the
    // folder.
    auto refused = WriteSRT(missing).write(good, "out");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ResultWritingError::Kind::file);
    EXPECT_FALSE(fs::exists(missing));
}
