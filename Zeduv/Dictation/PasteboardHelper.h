#pragma once
// The clipboard primitives of the paste: snapshot, restore, change count, our lazily
// served item, and the synthetic paste key stroke. The desktop backend uses QClipboard and
// XTest (Ctrl+V, or Ctrl+Shift+V when the focused window is a terminal emulator); tests
// swap in a fake. The paste chord follows the focused window's family: Ctrl+V, Ctrl+Shift+V
// for most terminals, Shift+Insert for xterm, rxvt and Emacs (with the text offered on
// PRIMARY too, put back with the clipboard). Main thread only.
#include "Zeduv/Dictation/LazyTextProvider.h"
#include "platform/desktop/ActiveWindow.h"
#include "platform/desktop/Clipboard.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zeduv {

using PasteboardSnapshot = platform::desktop::ClipboardSnapshot;

class PasteboardBackend {
public:
    virtual ~PasteboardBackend() = default;
    virtual PasteboardSnapshot save() = 0;
    virtual void restore(const PasteboardSnapshot& snapshot) = 0;
    // Moves with every write to the clipboard, ours and other clients'.
    virtual std::uint64_t changeCount() = 0;
    // Clears the clipboard and puts one plain-text item served by the provider; false when refused.
    virtual bool writeLazy(std::shared_ptr<LazyTextProvider> provider) = 0;
    // Clears the clipboard and puts the text on it as a plain string.
    virtual bool setText(const std::string& text) = 0;
    // Posts the paste key stroke to the focused window; false when it cannot be made.
    virtual bool simulatePaste() = 0;
    // Synthetic key strokes are possible at all (the desktop's counterpart of being trusted).
    virtual bool isTrusted() = 0;

    static std::unique_ptr<PasteboardBackend> desktop();
};

namespace PasteboardHelper {
PasteboardSnapshot save();
void restore(const PasteboardSnapshot& snapshot);
bool simulatePaste();
std::uint64_t changeCount();
bool writeLazy(std::shared_ptr<LazyTextProvider> provider);
// The text alone on the clipboard (a paste cancelled by Escape).
bool copyText(const std::string& text);
bool isTrusted();
// The key chord of the paste for a family of applications (key symbol names).
std::vector<std::string> pasteChord(platform::desktop::PasteKeys keys);
// Replaces the desktop backend (nullptr: the desktop one again).
void setBackend(std::unique_ptr<PasteboardBackend> backend);
}  // namespace PasteboardHelper

}  // namespace zeduv
