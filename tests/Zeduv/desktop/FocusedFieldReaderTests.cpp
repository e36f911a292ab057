// The reading steps of the caret reader over a fake accessibility backend: what is read,
// what is never read, when it gives up, and its diagnostics.
#include "Zeduv/Dictation/FocusedFieldReader.h"
#include "platform/core/Logging.h"
#include "platform/core/Text.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zeduv;
using kit::InsertionPlan;

namespace {

// Scripted accessibility backend: each field shapes one answer, and by default it describes a
// readable editor. reads records every (location, length) passed to string(), so tests can check
// exactly what was read.
struct FakeField : FocusedFieldBackend {
    struct El : Element {};
    std::optional<pid_t> frontmost = 4242;
    bool hasApp = true;
    // When set, focusedElement returns null until enableManualAccessibility has been called at
    // least once.
    bool focusedOnlyAfterEnable = false;
    bool hasFocused = true;
    bool secure = false;
    std::optional<long> caret = 0;
    bool hasTotal = true;
    std::u32string text;
    bool failBefore = false, failAfter = false;
    int enableCalls = 0;
    std::vector<std::pair<long, long>> reads;

    std::optional<pid_t> frontmostApp() override { return frontmost; }
    std::unique_ptr<Element> application(pid_t, std::chrono::milliseconds timeout) override {
        // Every application lookup must use a 350 ms timeout.
        EXPECT_EQ(timeout.count(), 350);
        return hasApp ? std::make_unique<El>() : nullptr;
    }
    std::optional<std::string> applicationName(pid_t, const Element*) override { return "Editor"; }
    std::unique_ptr<Element> focusedElement(const Element&) override {
        if (focusedOnlyAfterEnable && enableCalls == 0) return nullptr;
        return hasFocused ? std::make_unique<El>() : nullptr;
    }
    void enableManualAccessibility(pid_t) override { ++enableCalls; }
    std::optional<std::string> role(const Element&) override { return "AXTextArea"; }
    bool isSecureTextField(const Element&) override { return secure; }
    std::optional<long> caretLocation(const Element&) override { return caret; }
    std::optional<long> numberOfCharacters(const Element&) override {
        if (!hasTotal) return std::nullopt;
        return static_cast<long>(text.size());
    }
    std::optional<std::string> string(const Element&, long location, long length) override {
        reads.emplace_back(location, length);
        // A read that starts before the caret fails when failBefore is set; any other read fails
        // when failAfter is set. With no caret, every read counts as an "after" read.
        if (caret && location < *caret ? failBefore : failAfter) return std::nullopt;
        std::string out;
        for (char32_t c : text.substr(static_cast<std::size_t>(location), static_cast<std::size_t>(length)))
            out += platform::core::Text::fromCodePoint(c);
        return out;
    }
};

// Returns n letters cycling through a to z; for example, letters(28) ends with "ab".
std::u32string letters(std::size_t n) {
    std::u32string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(U'a' + static_cast<char32_t>(i % 26));
    return s;
}

class FocusedFieldReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Forgets which processes were already asked to enable accessibility. That record outlives
        // a single plan call, as OneAccessibilityRequestPerProcess shows.
        FocusedFieldReader::resetAccessibilityRequests();
        platform::core::Log::setSink([this](const std::string& l) { lines.push_back(l); });
    }
    void TearDown() override { platform::core::Log::setSink(nullptr); }
    std::vector<std::string> lines;
};

// The window is at most 32 characters before the caret and 8 after it. With caret 40 in 100
// characters, the back read is (8, 32) and the after read is (40, 8). With caret 10, the back read
// is clipped to (0, 10).
TEST_F(FocusedFieldReaderTest, ReadsAtMost32BeforeAnd8AfterTheCaret) {
    struct Case {
        std::size_t length;
        long caret;
        std::vector<std::pair<long, long>> reads;
    };
    const std::vector<Case> cases = {
        {100, 40, {{8, 32}, {40, 8}}},  // long field: a window around the caret
        {100, 10, {{0, 10}, {10, 8}}},
        {5, 0, {{0, 5}}},               // caret at the start: nothing before
        {5, 5, {{0, 5}}},               // caret at the end: after is empty, not read
        {0, 0, {}},                     // empty field
    };
    for (const auto& c : cases) {
        FakeField f;
        f.text = letters(c.length);
        f.caret = c.caret;
        FocusedFieldReader::plan(f, false);
        EXPECT_EQ(f.reads, c.reads) << c.length << "/" << c.caret;
    }
}

TEST_F(FocusedFieldReaderTest, PlansFromTheTextAroundTheCaret) {
    FakeField f;
    f.text = U"Done. next";
    // "Done. " is read before the caret and "next" after it, so the plan is built from both sides.
    f.caret = 6;  // after "Done. "
    EXPECT_EQ(FocusedFieldReader::plan(f, false), (InsertionPlan{true, false, false, true}));

    f.hasTotal = false;  // no character count: after unknown, suffix allowed
    EXPECT_EQ(FocusedFieldReader::plan(f, false), (InsertionPlan{true, false, true, false}));

    f.hasTotal = true;
    f.failAfter = true;  // a failed read after the caret is not a stop
    EXPECT_EQ(FocusedFieldReader::plan(f, false), (InsertionPlan{true, false, true, false}));

    // A default FakeField has empty text and caret 0, so there is nothing around the caret to plan
    // from.
    FakeField empty;  // empty field: the same plan as an unreadable one
    EXPECT_EQ(FocusedFieldReader::plan(empty, false), InsertionPlan::unknown);
}

// Each case causes one fault, and plan must return unknown with exactly one diagnostic line.
TEST_F(FocusedFieldReaderTest, StopsWithUnknownAndSaysWhy) {
    struct Case {
        const char* expectedLine;
        std::function<void(FakeField&)> setUp;
    };
    const std::vector<Case> cases = {
        {"🔍 caret: no frontmost window", [](FakeField& f) { f.frontmost.reset(); }},
        {"🔍 caret: frontmost is us", [](FakeField& f) { f.frontmost = ::getpid(); }},
        {"🔍 caret: Editor has no focused element", [](FakeField& f) { f.hasFocused = false; }},
        {"🔍 caret: Editor secure field, skipped", [](FakeField& f) { f.secure = true; }},
        {"🔍 caret: Editor/AXTextArea no caret", [](FakeField& f) { f.caret.reset(); }},
        {"🔍 caret: Editor/AXTextArea no caret", [](FakeField& f) { f.caret = -1; }},
        {"🔍 caret: Editor/AXTextArea caret:3 back read failed", [](FakeField& f) { f.caret = 3; f.failBefore = true; }},
    };
    for (const auto& c : cases) {
        // Reset per case, so an accessibility request made in one case does not change the next.
        FocusedFieldReader::resetAccessibilityRequests();
        FakeField f;
        f.text = U"Hello there";
        c.setUp(f);
        lines.clear();
        EXPECT_EQ(FocusedFieldReader::plan(f, true), InsertionPlan::unknown) << c.expectedLine;
        EXPECT_EQ(lines, std::vector<std::string>{c.expectedLine});
        // For the secure case, the read log must stay empty: the reader stops before any string()
        // call.
        if (f.secure) {
            EXPECT_TRUE(f.reads.empty()) << "a password field is never read";
        }
    }
}

TEST_F(FocusedFieldReaderTest, PlanLineAndNoLinesWithoutDebug) {
    FakeField f;
    // With caret 12 of 20, the back read takes 12 (under the 32 limit) and the after read takes 8.
    // That makes total:20 back:12 after:8.
    f.text = U"good morningsunshine";  // 20 characters, caret after the 12th
    f.caret = 12;
    FocusedFieldReader::plan(f, true);
    EXPECT_EQ(lines, std::vector<std::string>{
                         "🔍 caret: Editor/AXTextArea caret:12 total:20 back:12 after:8 -> cap:false lead:true "
                         "suffix:false trail:true"});
    lines.clear();
    f.hasTotal = false;
    FocusedFieldReader::plan(f, true);
    ASSERT_EQ(lines.size(), 1u);
    // A missing character count is printed as nil, and the after read is skipped along with it.
    EXPECT_NE(lines[0].find("total:nil back:12 after:nil"), std::string::npos) << lines[0];
    lines.clear();
    // With debug off, plan writes no lines at all.
    FocusedFieldReader::plan(f, false);
    EXPECT_TRUE(lines.empty());
}

TEST_F(FocusedFieldReaderTest, OneAccessibilityRequestPerProcess) {
    // The first focusedElement returns null, so the reader asks once for accessibility and then
    // gets the element. The text "x." with caret 2 leaves only text before the caret.
    FakeField late;  // exposes its focus only once asked
    late.focusedOnlyAfterEnable = true;
    late.text = U"x.";
    late.caret = 2;
    EXPECT_EQ(FocusedFieldReader::plan(late, false), (InsertionPlan{true, true, true, false}));
    EXPECT_EQ(late.enableCalls, 1);

    // The second plan for pid 5151 must not ask again: enableCalls stays at 1.
    FakeField never;  // another process that never exposes one: asked once, then given up at once
    never.frontmost = 5151;
    never.hasFocused = false;
    FocusedFieldReader::plan(never, false);
    FocusedFieldReader::plan(never, false);
    EXPECT_EQ(never.enableCalls, 1);
    EXPECT_TRUE(FocusedFieldReader::hasAskedForAccessibility(5151));
}

}  // namespace
