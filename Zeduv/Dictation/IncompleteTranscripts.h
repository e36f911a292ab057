#pragma once
// Local transcripts that came back with windows missing, remembered by their text between
// the engine (which learns it on a transcription thread) and the recording coordinator
// (which files the dictation in the history on the main thread). Lock-guarded; holds only
// the newest few, so a mark whose dictation went to another engine cannot pile up.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace zeduv {

class IncompleteTranscripts {
public:
    static constexpr std::size_t capacity = 16;

    void mark(const std::string& text) {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
        if (texts_.size() > capacity) texts_.pop_front();
    }
    // True (and forgotten) when the text was marked.
    bool take(const std::string& text) {
        std::lock_guard lock(mutex_);
        for (auto it = texts_.begin(); it != texts_.end(); ++it) {
            if (*it != text) continue;
            texts_.erase(it);
            return true;
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::deque<std::string> texts_;
};

}  // namespace zeduv
