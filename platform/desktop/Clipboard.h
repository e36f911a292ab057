#pragma once
// The desktop clipboard (CLIPBOARD selection) through QClipboard. Needs a
// QGuiApplication; main thread only. X11 has one item per clipboard, so a snapshot holds
// at most one item with every format the owner offers.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform::desktop {

using ClipboardData = std::vector<std::uint8_t>;
// One item: MIME type -> bytes.
using ClipboardItem = std::map<std::string, ClipboardData>;
using ClipboardSnapshot = std::vector<ClipboardItem>;

namespace Clipboard {
// Every format of the clipboard with readable, non-empty data; empty when the clipboard is
// empty (or there is no application object).
ClipboardSnapshot save();
// Replaces the clipboard with the snapshot's formats (all items merged into the one X11
// item, the first item's data winning); an empty snapshot empties the clipboard.
void restore(const ClipboardSnapshot& snapshot);
// Counts every change of the clipboard, ours and other clients' alike.
std::uint64_t changeCount();
// Puts one plain-text item whose text is asked of `serve` each time a client requests it.
// False when there is no clipboard.
bool writeLazyText(std::function<std::string()> serve);
// Puts plain text on the clipboard.
bool setText(const std::string& text);
}  // namespace Clipboard

}  // namespace platform::desktop
