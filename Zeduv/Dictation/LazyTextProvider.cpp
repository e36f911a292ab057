/*
 * Holds the dictated text and, on every serve, queues the read callback on the main queue before
 * returning the text.
 */
#include "Zeduv/Dictation/LazyTextProvider.h"

#include "platform/core/Dispatch.h"

namespace zeduv {

LazyTextProvider::LazyTextProvider(std::string text, std::function<void()> onRead)
    : text_(std::move(text)), onRead_(std::move(onRead)) {}

std::string LazyTextProvider::serve(const std::string&) const {
    if (onRead_) platform::core::Dispatch::main().async(onRead_);
    return text_;
}

}  // namespace zeduv
