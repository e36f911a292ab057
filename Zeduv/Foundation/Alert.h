#pragma once
// One modal alert as data: its texts and buttons (the first is the default). Whoever shows
// it answers the index of the button chosen; the application delegate's runner shows it as
// a message box, tests answer it themselves.
#include <string>
#include <vector>

namespace zeduv {

struct Alert {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    friend bool operator==(const Alert&, const Alert&) = default;
};

}  // namespace zeduv
