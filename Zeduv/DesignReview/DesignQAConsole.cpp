/*
 * Points descriptor 1 at standard error while a Scope lives and keeps a duplicate of the real
 * output, so line can still reach it. Nested scopes only count depth, and the outermost one
 * restores the real output on exit.
 */
#include "Zeduv/DesignReview/DesignQAConsole.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace zeduv::DesignQAConsole {

namespace {
int realOut = -1;
int depth = 0;  // scopes nest: the outermost one redirects and restores

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A write interrupted by a signal is retried; any other error or a zero write drops the
        // rest of the text.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += std::size_t(n);
    }
}
}  // namespace

Scope::Scope() {
    if (depth++ > 0) return;
    // Both buffered streams are flushed first, so text written before the scope still reaches the
    // real output.
    std::cout.flush();
    std::fflush(stdout);
    realOut = ::dup(STDOUT_FILENO);
    if (realOut >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

Scope::~Scope() {
    if (--depth > 0) return;
    std::cout.flush();
    std::fflush(stdout);
    if (realOut >= 0) {
        ::dup2(realOut, STDOUT_FILENO);
        ::close(realOut);
        realOut = -1;
    }
}

// Without a scope, or when dup failed, this writes to descriptor 1 as it is.
void line(const std::string& text) { writeAll(realOut >= 0 ? realOut : STDOUT_FILENO, text + "\n"); }

}  // namespace zeduv::DesignQAConsole
