/*
 * Pastes text into the front application by putting it lazily on the pasteboard, posting the paste
 * keys, and then putting back the user's earlier clipboard. All this shares one static PasteState.
 * Each perform raises its generation, so the delayed steps of an older paste (post, the read
 * handler, the watchdog, finish) return early once a newer paste has begun. The order is: save the
 * clipboard, write the text lazily, note the change count, check Accessibility, then after
 * postDelay compare the change count, post the keys and arm the watchdog. The clipboard is
 * restored restoreDelay after the receiver reads it, or when the watchdog fires. Settle callbacks
 * run once, on the main queue.
 */
#include "Zeduv/Dictation/TemporaryPaste.h"

#include "Zeduv/Dictation/KeyNames.h"
#include "Zeduv/Dictation/LazyTextProvider.h"
#include "Zeduv/Dictation/PasteboardHelper.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace zeduv::TemporaryPaste {

// Called on each perform that finds no Accessibility permission.
std::function<void()> onAccessibilityBlocked;
// Called on each perform that finds the permission, so the owner can clear an earlier block.
std::function<void()> onAccessibilityRestored;

namespace {
namespace core = platform::core;

std::string pasteKeys() { return KeyNames::chord({KeyNames::Modifier::control}, "v"); }
using Clock = std::chrono::steady_clock;

// pendingSaved holds the user's clipboard and is present exactly while a paste is unsettled.
// ourChangeCount is the pasteboard count right after our write and reveals any other writer.
// postTime is set only once the keys are posted.
struct PasteState {
    std::uint64_t generation = 0;
    std::optional<PasteboardSnapshot> pendingSaved;
    std::function<void()> pendingSettled;
    std::shared_ptr<LazyTextProvider> provider;
    std::uint64_t ourChangeCount = 0;
    std::optional<Clock::time_point> postTime;
};

PasteState& pasteState() {
    static PasteState s;
    return s;
}

// The callback is taken out before it is queued, so it can run at most once.
void settle() {
    PasteState& s = pasteState();
    if (!s.pendingSettled) return;
    auto settled = std::move(s.pendingSettled);
    s.pendingSettled = nullptr;
    core::Dispatch::main().async(std::move(settled));
}

// Restores only when the pasteboard still holds our item, so a newer copy made by the user is
// never overwritten.
void finish(std::uint64_t g, bool restore) {
    PasteState& s = pasteState();
    if (g != s.generation) return;
    if (!s.pendingSaved) {
        s.provider.reset();
        return;
    }
    if (restore) {
        if (PasteboardHelper::changeCount() == s.ourChangeCount) PasteboardHelper::restore(*s.pendingSaved);
        else core::Log::event(core::Emoji::info, "Clipboard changed since our paste — leaving it as is");
    }
    s.pendingSaved.reset();
    s.provider.reset();
    s.postTime.reset();
    settle();
}

// Reached when something reads the lazy item.
void handleRead(std::uint64_t g) {
    PasteState& s = pasteState();
    if (g != s.generation || !s.pendingSaved) return;
    // A read before our key stroke is not the receiver: a clipboard manager (or any
    // watcher) reads every new item at once. Restoring after it would hand the receiver
    // the user's old contents.
    if (!s.postTime) return;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - *s.postTime).count();
    char line[96];
    std::snprintf(line, sizeof line, "Receiver read the pasteboard at +%.0f ms", ms);
    core::Log::event(core::Emoji::clipboard, line);
    // The restore waits restoreDelay after the read instead of happening at once.
    core::Dispatch::main().asyncAfter(restoreDelay, [g] { finish(g, true); });
}

// Fires watchdogDelay after the keys are posted if no read has finished the paste.
void watchdog(std::uint64_t g) {
    PasteState& s = pasteState();
    if (g != s.generation || !s.pendingSaved) return;
    char line[128];
    std::snprintf(line, sizeof line, "Receiver never read the pasteboard within %.1fs — restoring clipboard",
                  std::chrono::duration<double>(watchdogDelay).count());
    core::Log::event(core::Emoji::warning, line);
    finish(g, true);
}

void post(std::uint64_t g) {
    PasteState& s = pasteState();
    if (g != s.generation || !s.pendingSaved) return;
    const std::uint64_t now = PasteboardHelper::changeCount();
    // Another writer replaced our item, so nothing is posted and nothing is restored.
    if (now != s.ourChangeCount) {
        core::Log::event(core::Emoji::warning, "Paste aborted: clipboard changed under us (" +
                                                   std::to_string(s.ourChangeCount) + " → " + std::to_string(now) + ")");
        finish(g, false);
        return;
    }
    s.postTime = Clock::now();
    if (!PasteboardHelper::simulatePaste()) {
        core::Log::event(core::Emoji::failure, "Paste failed: could not post the paste keys — text left on the clipboard for manual " + pasteKeys());
        finish(g, false);
        return;
    }
    core::Dispatch::main().asyncAfter(watchdogDelay, [g] { watchdog(g); });
}
}  // namespace

// If paste A is unsettled when B starts, B reuses A's snapshot, so its restore still gives back
// the user's original contents. A's pending steps become stale, and A's settle callback then runs
// just before B's.
void perform(const std::string& text, std::function<void()> onPasteSettled) {
    PasteState& s = pasteState();
    auto older = std::move(s.pendingSettled);
    s.pendingSettled = nullptr;
    // A paste still in progress has the user's contents in its snapshot; the clipboard
    // itself holds our earlier text.
    PasteboardSnapshot snapshot = s.pendingSaved ? *s.pendingSaved : PasteboardHelper::save();
    const std::uint64_t g = ++s.generation;
    s.pendingSaved = snapshot;
    if (older) {
        s.pendingSettled = [older = std::move(older), newer = std::move(onPasteSettled)] {
            older();
            if (newer) newer();
        };
    } else {
        s.pendingSettled = std::move(onPasteSettled);
    }
    s.postTime.reset();
    s.provider = std::make_shared<LazyTextProvider>(text, [g] { handleRead(g); });

    // On a failed write the saved contents go back at once and the caller is still settled.
    if (!PasteboardHelper::writeLazy(s.provider)) {
        core::Log::event(core::Emoji::failure, "Paste aborted: pasteboard write failed");
        PasteboardHelper::restore(snapshot);
        s.pendingSaved.reset();
        s.provider.reset();
        s.postTime.reset();
        settle();
        return;
    }
    s.ourChangeCount = PasteboardHelper::changeCount();

    // Without permission finish skips the restore, so the text stays on the clipboard for a manual
    // paste.
    if (!PasteboardHelper::isTrusted()) {
        core::Log::event(core::Emoji::failure,
                         "Paste skipped: no Accessibility permission — text left on the clipboard for manual " + pasteKeys());
        if (onAccessibilityBlocked) onAccessibilityBlocked();
        finish(g, false);
        return;
    }
    if (onAccessibilityRestored) onAccessibilityRestored();
    core::Dispatch::main().asyncAfter(postDelay, [g] { post(g); });
}

// True from perform until the paste finishes.
bool isInProgress() { return pasteState().pendingSaved.has_value(); }

std::uint64_t generation() { return pasteState().generation; }

}  // namespace zeduv::TemporaryPaste
