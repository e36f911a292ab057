#pragma once
// The desktop clipboard (CLIPBOARD selection, and PRIMARY where a paste needs it) through
// QClipboard. Needs a QGuiApplication; main thread only. X11 has one item per selection,
// so a snapshot holds at most one item.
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

enum class Selection { clipboard, primary };

namespace Clipboard {
// The formats of the selection with readable, non-empty data; empty when it is empty (or
// there is no application object). Another client's data is read within a budget of
// 0.35 s and 32 MiB, and formats the owner synthesises from another are left out (see
// SelectionReader); what the budget cannot take is not kept.
ClipboardSnapshot save(Selection selection = Selection::clipboard);
// Replaces the selection with the snapshot's formats (all items merged into the one X11
// item, the first item's data winning); an empty snapshot empties it.
void restore(const ClipboardSnapshot& snapshot, Selection selection = Selection::clipboard);
// Counts every change of the clipboard, ours and other clients' alike.
std::uint64_t changeCount();
// Puts one plain-text item whose text is asked of `serve` each time a client requests it.
// False when there is no clipboard.
bool writeLazyText(std::function<std::string()> serve, Selection selection = Selection::clipboard);
// Puts plain text on the clipboard.
bool setText(const std::string& text);
}  // namespace Clipboard

}  // namespace platform::desktop
