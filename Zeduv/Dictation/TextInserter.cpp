/*
 * Routes dictated text to another application, either as a paste through the replaceable
 * pasteBackend, which by default hands it to TemporaryPaste::perform, or, when Escape cancelled
 * the dictation, as a plain clipboard copy. In both branches the caller's completion is run later
 * from the main queue, never inline.
 */
#include "Zeduv/Dictation/TextInserter.h"

#include "Zeduv/Dictation/PasteboardHelper.h"
#include "Zeduv/Dictation/TemporaryPaste.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Logging.h"

namespace zeduv {

namespace core = platform::core;

TextInserter::TextInserter()
    : pasteBackend([](const std::string& text, std::function<void()> onSettled) {
          TemporaryPaste::perform(text, std::move(onSettled));
      }) {}

void TextInserter::pasteOnly(const std::string& text, std::function<void()> onPasteSettled) {
    // The wrapper turns an empty completion into a callable that does nothing, so a replacement
    // backend may call onSettled without testing it first.
    pasteBackend(text, [onPasteSettled = std::move(onPasteSettled)] {
        if (onPasteSettled) onPasteSettled();
    });
}

void TextInserter::deliver(const std::string& text, const DictationCancelFlag& flag, std::function<void()> onPasteSettled) {
    if (!flag.isCancelled()) {
        pasteOnly(text, std::move(onPasteSettled));
        core::Log::event(core::Emoji::clipboard, "Pasting (clipboard unchanged)");
        return;
    }
    PasteboardHelper::copyText(text);
    core::Log::event(core::Emoji::clipboard, "Copied to clipboard (paste cancelled by Escape)");
    // Queued rather than called here, so the cancelled branch also finishes asynchronously, like
    // the paste branch.
    if (onPasteSettled) core::Dispatch::main().async(std::move(onPasteSettled));
}

}  // namespace zeduv
