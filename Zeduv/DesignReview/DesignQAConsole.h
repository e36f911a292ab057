#pragma once
// While a design-review run lasts, standard output carries the renderer's own lines only:
// everything else written there (the application's console log, Qt's messages, libraries)
// goes to standard error, so a reader of the output sees exactly the renderer's lines.
#include <string>

namespace zeduv::DesignQAConsole {

// Scopes nest; the outermost one decides.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// One line (a newline is added) on the real standard output, written at once.
void line(const std::string& text);

}  // namespace zeduv::DesignQAConsole
