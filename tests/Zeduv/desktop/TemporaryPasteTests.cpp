// Paste timing, supersession and the restore guards of the clipboard paste, over a fake
// clipboard whose "receiver" reads our item when told to.
#include "Zeduv/Dictation/DictationCancellation.h"
#include "Zeduv/Onboarding/PasteAccessibilityAlert.h"
#include "Zeduv/Dictation/PasteboardHelper.h"
#include "Zeduv/Dictation/TemporaryPaste.h"
#include "Zeduv/Dictation/KeyNames.h"
#include "Zeduv/Dictation/TextInserter.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

#include <gtest/gtest.h>

using namespace zeduv;
using namespace std::chrono_literals;
namespace Dispatch = platform::core::Dispatch;

namespace {

// Turns a string into clipboard bytes, one per char, so expected clipboard contents can be written
// as literals.
platform::desktop::ClipboardData bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Keeps the clipboard in memory: every lazy write, restore and setText bumps count, so a copy by
// anyone else shows up as a change-count jump, and a lazy write stores the provider in item
// instead of bytes, so the text is only produced when something reads.
struct FakePasteboard : PasteboardBackend {
    PasteboardSnapshot contents;
    std::shared_ptr<LazyTextProvider> item;  // our lazily served item while it is on the clipboard
    // Starts at 0, so the paste's own lazy write makes it 1 and a user copy right after makes it
    // 2, the "1 → 2" the abort message later expects.
    std::uint64_t count = 0;
    // Switches for the error paths: a refused write, a missing Accessibility permission, and a key
    // stroke that could not be posted.
    bool writeOk = true, trusted = true, pasteOk = true;
    // Counts key strokes, so a test can tell whether the paste went ahead at all.
    int pastes = 0;
    std::function<void()> onPaste;  // the receiver's reaction to the key stroke

    PasteboardSnapshot save() override { return contents; }
    // A restore drops the lazy item, so later reads see the snapshot and no longer reach the
    // provider; it also bumps count like any other change.
    void restore(const PasteboardSnapshot& s) override {
        contents = s;
        item.reset();
        ++count;
    }
    std::uint64_t changeCount() override { return count; }
    // Clears contents so that while the item is set, a read can only be answered by the provider.
    bool writeLazy(std::shared_ptr<LazyTextProvider> p) override {
        if (!writeOk) return false;
        contents.clear();
        item = std::move(p);
        ++count;
        return true;
    }
    // Replaces everything with one plain-text item and drops any lazy item, as another
    // application's copy would.
    bool setText(const std::string& t) override {
        contents = {{{"text/plain", bytes(t)}}};
        item.reset();
        ++count;
        return true;
    }
    // The stroke is counted and onPaste runs even when pasteOk is false, so a receiver still
    // reacts to a stroke that reports failure.
    bool simulatePaste() override {
        ++pastes;
        if (onPaste) onPaste();
        return pasteOk;
    }
    bool isTrusted() override { return trusted; }

    // A client reads the clipboard's text now.
    std::string read() {
        // While our item is on the board a read goes through serve, which is how the code under
        // test learns that someone read the clipboard.
        if (item) return item->serve("text/plain");
        // Only the first item is looked at; an empty snapshot, or one without text/plain, reads as
        // "".
        auto it = contents.empty() ? nullptr : &contents[0];
        if (!it || !it->count("text/plain")) return "";
        const auto& d = it->at("text/plain");
        return std::string(d.begin(), d.end());
    }
    // Someone else copies.
    void userCopies(const std::string& t) { setText(t); }
};

class TemporaryPasteTest : public ::testing::Test {
protected:
    // PasteboardHelper takes ownership through the unique_ptr, and board is kept as a non-owning
    // pointer for the checks; every log line is captured so tests can look for messages.
    void SetUp() override {
        auto b = std::make_unique<FakePasteboard>();
        board = b.get();
        PasteboardHelper::setBackend(std::move(b));
        // Each test starts from the two-format user clipboard, so a restore is checked for both
        // formats, not just the text.
        board->contents = userClipboard;
        platform::core::Log::setSink([this](const std::string& l) { lines.push_back(l); });
    }
    void TearDown() override {
        // Let any step of this test's paste run out before the next test.
        Dispatch::main().runUntil([] { return !TemporaryPaste::isInProgress(); }, 4000ms);
        // A further 200 ms lets timers queued after the paste settles fire before the backend and
        // hooks are cleared under them.
        Dispatch::main().runFor(200ms);
        platform::core::Log::setSink(nullptr);
        PasteboardHelper::setBackend(nullptr);
        // The hooks are static, so without this a test's lambdas, which capture its locals, would
        // outlive the test.
        TemporaryPaste::onAccessibilityBlocked = nullptr;
        TemporaryPaste::onAccessibilityRestored = nullptr;
    }
    // Substring match over every captured line, so messages with variable parts are checked by a
    // fixed prefix.
    bool logged(const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    // The receiver reads our item `delay` after the key stroke.
    void receiverReadsAfter(std::chrono::milliseconds delay, std::string* got) {
        // The read is queued `delay` after the stroke instead of done inside it, as a target that
        // reads asynchronously; got must outlive that queued read.
        board->onPaste = [this, delay, got] { Dispatch::main().asyncAfter(delay, [this, got] { *got = board->read(); }); };
    }

    // The user's clipboard: one item with two formats.
    const PasteboardSnapshot userClipboard{{{"text/plain", bytes("old")}, {"text/html", bytes("<b>old</b>")}}};
    FakePasteboard* board = nullptr;
    std::vector<std::string> lines;
};

TEST_F(TemporaryPasteTest, PastesThenRestoresEveryFormatAfterTheReceiverReads) {
    std::string got;
    receiverReadsAfter(20ms, &got);
    int settled = 0;
    TemporaryPaste::perform("dictated", [&] { ++settled; });
    EXPECT_EQ(board->pastes, 0);  // the key stroke waits 0.05 s
    // The receiver reads at about 70 ms (50 ms before the stroke, then 20 ms), after which both
    // formats come back and the completion runs.
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return settled > 0; }, 2000ms));
    EXPECT_EQ(got, "dictated");
    EXPECT_EQ(board->pastes, 1);
    EXPECT_EQ(board->contents, userClipboard);
    EXPECT_TRUE(logged("📋 Receiver read the pasteboard at +"));
    // Extra time to catch a second call of the completion, which must run exactly once.
    Dispatch::main().runFor(100ms);
    EXPECT_EQ(settled, 1);
}

TEST_F(TemporaryPasteTest, EarlyReadByAClipboardManagerDoesNotRestoreBeforeASlowReceiver) {
    std::string got;
    receiverReadsAfter(400ms, &got);  // a slow target
    bool settled = false;
    TemporaryPaste::perform("dictated", [&] { settled = true; });
    // A read before the stroke must not count as the receiver's read; the restore has to wait for
    // the read 400 ms after the stroke.
    EXPECT_EQ(board->read(), "dictated");  // a clipboard manager reads at once
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return settled; }, 2000ms));
    EXPECT_EQ(got, "dictated") << "the receiver must get the dictation, not the user's old clipboard";
    EXPECT_EQ(board->contents, userClipboard);
}

// The second perform comes 20 ms in, before the first stroke at 50 ms; the test expects one read
// only, of "second", both completions in call order, and the snapshot taken before the first write
// coming back.
TEST_F(TemporaryPasteTest, ASecondPasteKeepsTheFirstSnapshotAndRunsBothCompletionsInOrder) {
    std::vector<std::string> got;
    board->onPaste = [&] { Dispatch::main().asyncAfter(10ms, [&] { got.push_back(board->read()); }); };
    std::vector<int> order;
    TemporaryPaste::perform("first", [&] { order.push_back(1); });
    Dispatch::main().runFor(20ms);
    TemporaryPaste::perform("second", [&] { order.push_back(2); });
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return order.size() == 2; }, 2000ms));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(got, std::vector<std::string>{"second"});
    EXPECT_EQ(board->contents, userClipboard);
}

TEST_F(TemporaryPasteTest, NothingIsPutBackOverSomeoneElsesCopy) {
    // Copied before the key stroke: nothing is pasted, the new copy stays.
    bool settled = false;
    TemporaryPaste::perform("dictated", [&] { settled = true; });
    // The copy lands before the 50 ms stroke and moves the change count from 1 to 2, so the paste
    // is aborted and the copy kept.
    board->userCopies("mine");
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return settled; }, 2000ms));
    EXPECT_EQ(board->pastes, 0);
    EXPECT_EQ(board->read(), "mine");
    EXPECT_TRUE(logged("⚠️ Paste aborted: clipboard changed under us (1 → 2)"));

    // Copied after the key stroke, before the restore: left as is.
    settled = false;
    board->onPaste = [&] {
        Dispatch::main().asyncAfter(10ms, [&] {
            // The read comes first, so the paste counts as received before the foreign copy lands.
            board->read();
            board->userCopies("copied meanwhile");
        });
    };
    TemporaryPaste::perform("dictated", [&] { settled = true; });
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return settled; }, 2000ms));
    EXPECT_EQ(board->read(), "copied meanwhile");
    EXPECT_TRUE(logged("ℹ️ Clipboard changed since our paste — leaving it as is"));
}

// Three failures run in turn on one fixture, and each one must still call its completion.
TEST_F(TemporaryPasteTest, FailuresLeaveTheTextForAManualPasteAndStillSettle) {
    int blocked = 0, restored = 0;
    TemporaryPaste::onAccessibilityBlocked = [&] { ++blocked; };
    TemporaryPaste::onAccessibilityRestored = [&] { ++restored; };

    board->trusted = false;
    bool settled = false;
    TemporaryPaste::perform("dictated", [&] { settled = true; });
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return settled; }, 1000ms));
    EXPECT_EQ(board->pastes, 0);
    // Without permission nothing is pasted, but the lazy item stays on the board, so a read still
    // gets the dictated text.
    EXPECT_EQ(board->read(), "dictated");
    EXPECT_EQ(blocked, 1);
    EXPECT_TRUE(logged("❌ Paste skipped: no Accessibility permission"));

    board->trusted = true;
    board->pasteOk = false;
    settled = false;
    TemporaryPaste::perform("again", [&] { settled = true; });
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return settled; }, 1000ms));
    // The permission is back, so the restored hook fires once even though posting the stroke then
    // fails.
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(board->read(), "again");
    // The chord is built with KeyNames so the expected message follows its formatting.
    EXPECT_TRUE(logged("❌ Paste failed: could not post the paste keys — text left on the clipboard for manual " +
                       KeyNames::chord({KeyNames::Modifier::control}, "V")));

    board->writeOk = false;  // refused write: the snapshot goes back at once
    // The previous failed paste left its own text on the board; the user clipboard is put back by
    // hand so the refused write can be checked against it.
    board->contents = userClipboard;
    settled = false;
    TemporaryPaste::perform("refused", [&] { settled = true; });
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return settled; }, 1000ms));
    EXPECT_EQ(board->contents, userClipboard);
    EXPECT_TRUE(logged("❌ Paste aborted: pasteboard write failed"));
}

// The alert shows once for a run of blocked pastes: two blocked pastes give one alert, a trusted
// paste clears warned through the restored hook, and the next blocked paste shows it again.
TEST_F(TemporaryPasteTest, PermissionAlertOnceUntilAPasteGoesAheadAgain) {
    // The hooks as the application delegate installs them.
    int shown = 0;
    // present is replaced so no real alert opens; warned is static and is cleared in case an
    // earlier test left it set.
    PasteAccessibilityAlert::present = [&] { ++shown; };
    PasteAccessibilityAlert::warned = false;
    TemporaryPaste::onAccessibilityBlocked = [] { PasteAccessibilityAlert::showIfNeeded(); };
    TemporaryPaste::onAccessibilityRestored = [] { PasteAccessibilityAlert::warned = false; };
    board->onPaste = [this] { Dispatch::main().asyncAfter(5ms, [this] { board->read(); }); };
    // An ASSERT inside this void lambda returns only from the lambda, so the steps after a
    // timed-out paste still run.
    auto pasteWith = [&](bool trusted) {
        board->trusted = trusted;
        bool settled = false;
        TemporaryPaste::perform("text", [&] { settled = true; });
        ASSERT_TRUE(Dispatch::main().runUntil([&] { return settled; }, 2000ms));
    };
    pasteWith(false);
    pasteWith(false);
    EXPECT_EQ(shown, 1);
    pasteWith(true);
    pasteWith(false);
    EXPECT_EQ(shown, 2);
    PasteAccessibilityAlert::present = nullptr;
}

TEST_F(TemporaryPasteTest, WatchdogRestoresWhenNobodyReads) {
    // No receiver reads, and an empty clipboard is expected back empty rather than left with our
    // item.
    board->contents.clear();  // an empty clipboard comes back empty
    bool settled = false;
    TemporaryPaste::perform("dictated", [&] { settled = true; });
    // At 2.5 s nothing has settled yet; the logged limit is 3.0 s.
    Dispatch::main().runFor(2500ms);
    EXPECT_FALSE(settled);
    ASSERT_TRUE(Dispatch::main().runUntil([&] { return settled; }, 2000ms));
    EXPECT_TRUE(board->contents.empty());
    // The restore dropped the lazy item, so nothing can serve the dictated text any more.
    EXPECT_FALSE(board->item);
    EXPECT_TRUE(logged("⚠️ Receiver never read the pasteboard within 3.0s — restoring clipboard"));
}

// cancelAllInFlight reaches every dictation begun and not finished and returns how many; one begun
// afterwards is untouched until a later cancel.
TEST(DictationCancellation, EscapeStaysWithItsDictationsAcrossANewRecording) {
    DictationCancellation cancellation;
    auto first = cancellation.begin();
    auto second = cancellation.begin();  // both transcribing or being rewritten
    bool rewriteStopped = false;
    // The callback on the token runs when its dictation is cancelled, as a running rewrite would
    // be stopped.
    second.token().onCancel([&] { rewriteStopped = true; });
    EXPECT_EQ(cancellation.cancelAllInFlight(), 2u);
    auto third = cancellation.begin();  // a new recording starts
    EXPECT_TRUE(first.isCancelled());
    EXPECT_TRUE(second.isCancelled());
    EXPECT_TRUE(rewriteStopped);
    EXPECT_FALSE(third.isCancelled());
    cancellation.finish(first);
    cancellation.finish(second);
    // Finishing the two cancelled ones leaves only the third in flight.
    EXPECT_EQ(cancellation.inFlightCount(), 1u);
    cancellation.cancelAllInFlight();  // a later Escape reaches only the dictation still in flight
    EXPECT_TRUE(third.isCancelled());
}

// With no fixture here, the backend is installed and cleared by hand; a dictation cancelled by
// Escape goes to the clipboard only, while a live one goes through pasteBackend.
TEST(TextInserter, DeliversByPasteOrOnlyToTheClipboardAfterEscape) {
    auto b = std::make_unique<FakePasteboard>();
    FakePasteboard* board = b.get();
    PasteboardHelper::setBackend(std::move(b));
    TextInserter inserter;
    std::vector<std::string> pasted;
    // Records the text and calls done inline; it never touches the board.
    inserter.pasteBackend = [&](const std::string& text, std::function<void()> done) {
        pasted.push_back(text);
        done();
    };
    DictationCancellation cancellation;
    auto escaped = cancellation.begin();
    cancellation.cancelAllInFlight();
    auto next = cancellation.begin();

    int settled = 0;
    inserter.deliver("kept on the clipboard", escaped, [&] { ++settled; });
    EXPECT_EQ(settled, 0);  // queued, not run inline
    inserter.deliver("pasted", next, [&] { ++settled; });
    Dispatch::main().runUntil([&] { return settled == 2; }, 1000ms);
    EXPECT_EQ(settled, 2);
    EXPECT_EQ(pasted, std::vector<std::string>{"pasted"});
    // The paste path never writes to the board, so what it holds is what deliver put there for the
    // escaped dictation.
    EXPECT_EQ(board->read(), "kept on the clipboard");
    PasteboardHelper::setBackend(nullptr);
}

}  // namespace
