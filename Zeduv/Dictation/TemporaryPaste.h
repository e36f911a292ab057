#pragma once
// Pastes a text into the focused application through the clipboard and then puts the
// user's clipboard back, untouched. The text is served lazily; the paste key stroke
// follows 0.05 s after the write; the clipboard is restored 0.15 s after the receiver
// reads our item (reads before the key stroke, such as a clipboard manager's, do not
// count), or 3 s after the key stroke when nobody reads it, and only while the clipboard
// still holds our item. A newer paste supersedes an older one, keeping its snapshot and
// running both completions in order. Main thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace zeduv::TemporaryPaste {

// The completion runs once, asynchronously on the main queue, whatever the outcome.
void perform(const std::string& text, std::function<void()> onPasteSettled = {});

// Hooks the application delegate installs: a paste skipped for lack of the synthetic-key
// facility, and a paste going ahead with it.
extern std::function<void()> onAccessibilityBlocked;
extern std::function<void()> onAccessibilityRestored;

// Inspection for tests and diagnostics.
bool isInProgress();
std::uint64_t generation();

constexpr std::chrono::milliseconds postDelay{50};
constexpr std::chrono::milliseconds restoreDelay{150};
constexpr std::chrono::milliseconds watchdogDelay{3000};

}  // namespace zeduv::TemporaryPaste
