#pragma once
// The data behind our clipboard item: the text is handed over only when a client asks for
// it, and every request is reported (on the main queue) so the paste knows it was read.
#include <functional>
#include <string>

namespace zeduv {

class LazyTextProvider {
public:
    // onRead may be queued from any thread; it runs on the main queue.
    LazyTextProvider(std::string text, std::function<void()> onRead);
    // Serves the text for one request of a type and queues onRead again.
    std::string serve(const std::string& type) const;
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::function<void()> onRead_;
};

}  // namespace zeduv
