// Push-to-talk decisions of the hot-key manager, driven with modifier-flag events and
// the real main-queue timers, over a fake key backend.
#include "Zeduv/Dictation/HotkeyManager.h"
#include "Zeduv/Dictation/KeyNames.h"
#include "Zeduv/Dictation/ModifierKey.h"
#include "platform/core/Defaults.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace zeduv;
using platform::core::Defaults;
using namespace std::chrono_literals;

namespace {

// Each registration returns a token that adds one to its live counter when created and takes one
// away when destroyed. The counters show whether cleanup or destruction released every monitor and
// hot key.
struct FakeBackend : HotkeyBackend {
    struct Counter {
        int* count;
    };
    struct CountedToken : Token {
        explicit CountedToken(int* live) : live(live) { ++*live; }
        ~CountedToken() override { --*live; }
        int* live;
    };
    int liveGlobal = 0, liveLocal = 0, liveHotKeys = 0, liveKeyDown = 0;
    std::vector<std::string> hotKeys;
    std::function<void()> keyDown;
    // The handler is stored only so a test can fire it; the token is counted in liveKeyDown.
    std::unique_ptr<Token> addGlobalKeyDownMonitor(std::function<void()> h) override {
        keyDown = std::move(h);
        return std::make_unique<CountedToken>(&liveKeyDown);
    }
    std::vector<std::function<void()>> hotKeyHandlers;
    // Flag handlers are dropped, because the tests call handleFlagsChanged directly.
    std::unique_ptr<Token> addGlobalFlagsMonitor(FlagsHandler) override { return std::make_unique<CountedToken>(&liveGlobal); }
    std::unique_ptr<Token> addLocalFlagsMonitor(FlagsHandler) override { return std::make_unique<CountedToken>(&liveLocal); }
    std::unique_ptr<Token> registerHotKey(const std::string& key, std::uint32_t, std::function<void()> h) override {
        hotKeys.push_back(key);
        hotKeyHandlers.push_back(std::move(h));
        return std::make_unique<CountedToken>(&liveHotKeys);
    }
};

// The delegate's part: it reports the recording state back, as the coordinator does when
// it starts and stops (unless told to refuse).
struct Harness {
    // Settings are written before the manager is built, because StoredSettings shows the manager
    // reads them when it is constructed.
    explicit Harness(bool doubleTap, double delay, std::uint16_t key = ModifierKey::rightControlKeyCode) {
        defaults->setInteger(HotkeyManager::recordingHotkeyKeyCodeKey, key);
        defaults->setDouble(HotkeyManager::longPressDelayKey, delay);
        defaults->setBool(HotkeyManager::doubleTapHandsFreeEnabledKey, doubleTap);
        auto b = std::make_unique<FakeBackend>();
        backend = b.get();
        manager = std::make_unique<HotkeyManager>(defaults.get(), std::move(b));
        manager->onRecordingStart = [this] { note("start", true); };
        manager->onRecordingStop = [this] { note("stop", false); };
        manager->onHandsFreeStart = [this] { note("hfStart", true); };
        manager->onHandsFreeStop = [this] { note("hfStop", false); };
        manager->onRecordingDiscard = [this] { note("discard", false); };
    }
    // Appends to a space-separated log. It reports the recording state back unless refuseStart is
    // set and this is a start, so a refused start leaves the manager seeing no recording.
    void note(const std::string& what, bool recording) {
        log += (log.empty() ? "" : " ") + what;
        if (!refuseStart || !recording) manager->setRecordingState(recording);
    }
    void send(std::uint16_t keyCode, std::uint64_t flags) { manager->handleFlagsChanged({keyCode, flags}); }
    // A press sends the key's own modifier flag, and a release sends no flags at all.
    void press(std::uint16_t key = ModifierKey::rightControlKeyCode) { send(key, ModifierKey::find(key)->flag); }
    void release(std::uint16_t key = ModifierKey::rightControlKeyCode) { send(key, 0); }
    // Runs the real main queue for ms milliseconds, so the manager's hold and tap timers fire as
    // they would in the app.
    void wait(int ms) { platform::core::Dispatch::main().runFor(std::chrono::milliseconds(ms)); }
    // "P" press, "R" release, "K" another key goes down, a number: wait that many milliseconds.
    void play(const std::vector<std::string>& steps) {
        for (const auto& s : steps) {
            if (s == "P") press();
            else if (s == "R") release();
            else if (s == "K") manager->handleOtherKeyDown();
            else wait(std::stoi(s));
        }
    }

    // defaults is declared before manager, so it is built first and destroyed last; the manager
    // never outlives its settings store.
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();
    FakeBackend* backend = nullptr;
    std::unique_ptr<HotkeyManager> manager;
    std::string log;
    bool refuseStart = false;
};

struct TapCase {
    const char* name;
    bool doubleTap;
    double delay;
    std::vector<std::string> steps;
    const char* expected;
    HotkeyManager::TapState endState;
};

TEST(HotkeyManager, HoldDelayAndDoubleTap) {
    using TS = HotkeyManager::TapState;
    // Timing example for the "hold starts after 0.5 s" case: a 300 ms press is too short, and the
    // 600 ms wait lets the lone tap expire, so nothing is logged. In the hands-free case, tap then
    // press gives hfStart, that press's release does nothing, and the third press gives hfStop.
    const std::vector<TapCase> cases = {
        {"no double tap, no delay: press starts at once", false, 0, {"P", "R"}, "start stop", TS::idle},
        {"no double tap, 1 s delay: release after 0.4 s does nothing", false, 1.0, {"P", "400", "R", "700"}, "", TS::idle},
        {"no double tap, 0.2 s delay: a hold records", false, 0.2, {"P", "350", "R"}, "start stop", TS::idle},
        {"double tap, no delay: a hold starts after 0.5 s", true, 0, {"P", "300", "R", "600"}, "", TS::idle},
        {"double tap, no delay: a 0.6 s hold records", true, 0, {"P", "600", "R"}, "start stop", TS::idle},
        {"double tap: a lone tap expires", true, 0, {"P", "100", "R", "650"}, "", TS::idle},
        {"double tap: tap, press starts hands-free, its release does nothing, next press stops", true, 0,
         {"P", "80", "R", "80", "P", "80", "R", "80", "P", "R"}, "hfStart hfStop", TS::idle},
        {"double tap: a hold that recorded never counts as a tap", true, 0.2, {"P", "300", "R", "50", "P", "50", "R", "650"},
         "start stop", TS::idle},
        {"double tap: the second press comes too late", true, 0, {"P", "50", "R", "600", "P", "100", "R", "600"}, "", TS::idle},
    };
    for (const auto& c : cases) {
        // A fresh harness per case, so no tap state or timer carries over.
        Harness h(c.doubleTap, c.delay);
        h.play(c.steps);
        EXPECT_EQ(h.log, c.expected) << c.name;
        EXPECT_EQ(h.manager->tapState(), c.endState) << c.name;
    }
}

TEST(HotkeyManager, StoredSettings) {
    struct Row {
        std::optional<std::int64_t> stored;
        std::uint16_t selected;
    };
    // An absent value, 0, a negative value, or 70000 (beyond uint16) all fall back to 62. 59 and
    // 63 are kept, including 63, which is unavailable on X11.
    for (const Row& r : std::vector<Row>{{std::nullopt, 62}, {0, 62}, {-4, 62}, {70000, 62}, {59, 59}, {63, 63}}) {
        auto d = Defaults::inMemory();
        if (r.stored) d->setInteger(HotkeyManager::recordingHotkeyKeyCodeKey, *r.stored);
        HotkeyManager m(d.get(), std::make_unique<FakeBackend>());
        EXPECT_EQ(m.selectedModifierKeyCode, r.selected) << (r.stored ? *r.stored : -1);
        EXPECT_FALSE(m.doubleTapEnabled);  // absent: off
        EXPECT_EQ(m.longPressDelay, 0.0);
    }
    auto d = Defaults::inMemory();
    d->setBool(HotkeyManager::doubleTapHandsFreeEnabledKey, true);
    d->setDouble(HotkeyManager::longPressDelayKey, 0.3);
    HotkeyManager m(d.get(), std::make_unique<FakeBackend>());
    EXPECT_TRUE(m.doubleTapEnabled);
    EXPECT_EQ(m.longPressDelay, 0.3);
}

TEST(HotkeyManager, RecordingStartedElsewhereEndsOnReleaseAndPressDoesNothing) {
    Harness h(true, 0);
    // The recording did not start from the key, so a long press must not start another one; only
    // the release stops it.
    h.manager->setRecordingState(true);  // started by the orb, say
    h.press();
    h.wait(600);
    EXPECT_EQ(h.log, "");
    h.release();
    EXPECT_EQ(h.log, "stop");
}

TEST(HotkeyManager, RecordingEndsOnTheKeyItStartedWith) {
    Harness h(false, 0);
    h.press();
    EXPECT_EQ(h.log, "start");
    // Switching the selected key during a recording does not move the stop: only a release of 62
    // ends it.
    h.manager->selectedModifierKeyCode = 59;  // the pane switched to Left Control meanwhile
    h.release(59);                            // not the recording's key
    EXPECT_EQ(h.log, "start");
    h.release(62);
    EXPECT_EQ(h.log, "start stop");
    h.press(59);  // the new key takes over
    EXPECT_EQ(h.log, "start stop start");
}

TEST(HotkeyManager, OtherSideOfTheSameModifierKeepsTheFlagSet) {
    Harness h(false, 0, 55);  // Left Command (Super_L)
    h.press(55);
    // Key 54 is not the selected key. Sending 55 with the command flag still set is not a release,
    // because the flag stays up while the other side is held.
    h.send(54, ModifierKey::commandFlag);  // right Command goes down: another key, ignored
    h.send(55, ModifierKey::commandFlag);  // left released while right still holds the flag
    EXPECT_EQ(h.log, "start");
}

TEST(HotkeyManager, StoppingElsewhereLeavesHandsFreeAndRefusedStartStaysHandsFree) {
    Harness h(true, 0);
    h.play({"P", "50", "R", "50", "P", "R"});
    EXPECT_EQ(h.log, "hfStart");
    // An outside stop returns the tap state to idle, so the next hold is a normal recording and
    // not a hands-free stop.
    h.manager->setRecordingState(false);  // Escape stopped it
    EXPECT_EQ(h.manager->tapState(), HotkeyManager::TapState::idle);
    h.play({"P", "600", "R"});  // a new hold, not a hands-free stop
    EXPECT_EQ(h.log, "hfStart start stop");

    Harness refused(true, 0);
    refused.refuseStart = true;  // no model ready: nothing records
    refused.play({"P", "50", "R", "50", "P", "R"});
    // The refused start keeps the handsFree state, so the next press sends hfStop and returns to
    // idle.
    EXPECT_EQ(refused.manager->tapState(), HotkeyManager::TapState::handsFree);
    refused.press();
    EXPECT_EQ(refused.log, "hfStart hfStop");
    EXPECT_EQ(refused.manager->tapState(), HotkeyManager::TapState::idle);
}

TEST(HotkeyManager, UnknownOrUnavailableKeysAreIgnored) {
    Harness h(false, 0, 63);  // Fn/Globe: stored but never seen on X11
    EXPECT_FALSE(ModifierKey::find(63)->isAvailable());
    h.press(62);
    h.release(62);
    EXPECT_EQ(h.log, "");
    h.manager->selectedModifierKeyCode = 99;  // hand-edited setting
    // 99 is not in the modifier table, so even every flag set (~0ull) must produce nothing.
    h.send(99, ~0ull);
    EXPECT_EQ(h.log, "");
}

TEST(HotkeyManager, SetupCleanupAndTheDiagnosticSwitch) {
    {
        // Nothing answers the three combinations: none is grabbed, and the banner names none.
        Harness h(false, 0.3);
        std::vector<std::string> lines;
        platform::core::Log::setSink([&](const std::string& l) { lines.push_back(l); });
        h.manager->setup();
        platform::core::Log::setSink(nullptr);
        // Without the history and style callbacks, no hot key is registered, but the key-down
        // monitor still is.
        EXPECT_TRUE(h.backend->hotKeys.empty());
        EXPECT_EQ(h.backend->liveKeyDown, 1);
        ASSERT_FALSE(lines.empty());
        const std::string key = ModifierKey::find(ModifierKey::rightControlKeyCode)->name;
        EXPECT_EQ(lines.back(), "✅ Hotkey monitors installed. Press " + key + " to record.");
    }
    {
        Harness h(false, 0.3);
        ::unsetenv("TAVORINK_SKIP_LOCAL_MONITOR");
        int history = 0, styles = 0;
        h.manager->onHistoryToggle = [&] { ++history; };
        h.manager->onOpenStylePicker = [&] { ++styles; };
        std::vector<std::string> lines;
        platform::core::Log::setSink([&](const std::string& l) { lines.push_back(l); });
        h.manager->setup();
        platform::core::Log::setSink(nullptr);
        EXPECT_EQ(h.backend->liveGlobal, 1);
        EXPECT_EQ(h.backend->liveLocal, 1);
        // Hot keys are registered as "h" then "y", so handler 0 is the history toggle.
        EXPECT_EQ(h.backend->hotKeys, (std::vector<std::string>{"h", "y"}));
        ASSERT_FALSE(lines.empty());
        const std::string key = ModifierKey::find(ModifierKey::rightControlKeyCode)->name;
        EXPECT_EQ(lines.back(), "✅ Hotkey monitors installed. Press " + key + " to record, " + KeyNames::historyHotKey() +
                                    " for history, " + KeyNames::styleHotKey() + " for style.");
        // No banner line may contain "Cmd".
        for (const auto& l : lines) EXPECT_EQ(l.find("Cmd"), std::string::npos) << l;
        h.backend->hotKeyHandlers[0]();
        EXPECT_EQ(history, 1);
        // A pending hold timer dies with cleanup, and everything is removed.
        h.press();
        h.manager->cleanup();
        h.wait(450);
        EXPECT_EQ(h.log, "");
        EXPECT_EQ(h.backend->liveGlobal + h.backend->liveLocal + h.backend->liveHotKeys + h.backend->liveKeyDown, 0);
    }
    {
        Harness h(false, 0);
        ::setenv("TAVORINK_SKIP_LOCAL_MONITOR", "", 1);
        h.manager->setup();
        ::unsetenv("TAVORINK_SKIP_LOCAL_MONITOR");
        EXPECT_EQ(h.backend->liveGlobal, 1);
        EXPECT_EQ(h.backend->liveLocal, 0);
        EXPECT_EQ(h.backend->liveHotKeys, 0);
    }
    {
        // A manager destroyed with a timer pending: the timer finds it gone.
        Harness h(false, 0.1);
        h.press();
        h.manager.reset();
        h.wait(200);
        EXPECT_EQ(h.log, "");
    }
}

// Another key going down while the push-to-talk key is held makes the hold a shortcut
// (Right Control + C): the recording it started is discarded, the release stops nothing and
// counts as no tap; hands-free recordings go on.
TEST(HotkeyManager, ShortcutsWithThePushToTalkKeyStartNoDictation) {
    struct Case {
        const char* name;
        bool doubleTap;
        double delay;
        std::vector<std::string> steps;
        const char* expected;
    };
    // With a 0.2 s delay, a key before the delay cancels the hold before anything starts, so the
    // log stays empty. In "hands-free goes on", the key during the third press discards nothing,
    // and the fourth press stops hands-free.
    const Case cases[] = {
        {"Ctrl+C with no hold delay", false, 0, {"P", "K", "R"}, "start discard"},
        {"two keys in one hold", false, 0, {"P", "K", "K", "R"}, "start discard"},
        {"a key before the hold delay", false, 0.2, {"P", "K", "300", "R"}, ""},
        {"a key after the hold delay", false, 0.1, {"P", "150", "K", "R"}, "start discard"},
        {"a key with the push-to-talk key up", false, 0, {"K", "P", "R"}, "start stop"},
        {"a plain hold after a shortcut", false, 0, {"P", "K", "R", "P", "R"}, "start discard start stop"},
        {"double tap: a shortcut is no tap", true, 0, {"P", "K", "R", "P", "R", "600"}, ""},
        {"double tap: long hold then a key", true, 0.1, {"P", "150", "K", "R"}, "start discard"},
        {"hands-free goes on", true, 0, {"P", "R", "P", "K", "R", "P"}, "hfStart hfStop"},
    };
    for (const auto& c : cases) {
        Harness h(c.doubleTap, c.delay);
        h.play(c.steps);
        EXPECT_EQ(h.log, c.expected) << c.name;
    }
}

// The table has nine rows in a fixed order, 42 is absent, and 63 is the only row unavailable on
// X11. forKeysym maps X keysyms to rows: Control_R gives 62, and AltGr gives 61, which carries the
// option flag.
TEST(ModifierKey, NineRowsInMenuOrderWithX11Keys) {
    const auto all = ModifierKey::all();
    ASSERT_EQ(all.size(), 9u);
    std::vector<int> codes;
    for (const auto& k : all) codes.push_back(k.keyCode);
    EXPECT_EQ(codes, (std::vector<int>{63, 59, 62, 58, 61, 55, 54, 56, 60}));
    EXPECT_EQ(ModifierKey::find(61)->flag, ModifierKey::optionFlag);
    EXPECT_FALSE(ModifierKey::find(42));
    for (const auto& k : all) EXPECT_EQ(k.isAvailable(), k.keyCode != 63) << k.keyCode;
    EXPECT_EQ(ModifierKey::forKeysym(0xffe4 /* Control_R */)->keyCode, 62);
    EXPECT_EQ(ModifierKey::forKeysym(0xfe03 /* ISO_Level3_Shift, AltGr */)->keyCode, 61);
}

}  // namespace
