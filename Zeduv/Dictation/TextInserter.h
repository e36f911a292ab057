#pragma once
// The one road by which text reaches another application. One per process, owned by the
// application delegate and handed to the recording coordinator. Main thread only.
#include "Zeduv/Dictation/DictationCancellation.h"

#include <functional>
#include <string>

namespace zeduv {

class TextInserter {
public:
    using PasteBackend = std::function<void(const std::string& text, std::function<void()> onSettled)>;

    // Forwards to TemporaryPaste::perform.
    TextInserter();

    // Performs one paste and runs the completion when it has settled.
    PasteBackend pasteBackend;

    // Pastes the text; the completion (when given) runs once the paste has settled.
    void pasteOnly(const std::string& text, std::function<void()> onPasteSettled = {});

    // Delivers one dictation: pasted, unless Escape marked its flag, in which case the text
    // is only put on the clipboard and the completion is queued on the main queue.
    void deliver(const std::string& text, const DictationCancelFlag& flag, std::function<void()> onPasteSettled = {});
};

}  // namespace zeduv
