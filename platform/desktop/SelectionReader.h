#pragma once
// Reads what another client offers on an X selection (CLIPBOARD or PRIMARY) over a
// connection of its own, within a time and byte budget: the main thread never waits on the
// owner longer than the budget. Formats the owner synthesises from another one it offers
// (STRING and TEXT beside UTF8_STRING, image/bmp beside image/png, ...) are not read.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::desktop {

struct SelectionBudget {
    std::chrono::milliseconds time{350};
    std::size_t bytes = 32u << 20;
};

namespace SelectionReader {
// The formats worth keeping out of the targets an owner offers, by MIME name ("text/plain"
// for UTF8_STRING), each with the target to ask for; in the order to read them.
std::vector<std::pair<std::string, std::string>> formatsToKeep(const std::vector<std::string>& targets);
// Every kept format of `selection` ("CLIPBOARD", "PRIMARY") with non-empty data read within
// the budget; empty when nobody owns it, and nullopt when there is no display.
std::optional<std::map<std::string, std::vector<std::uint8_t>>> read(const std::string& selection,
                                                                     SelectionBudget budget = {});
}  // namespace SelectionReader

}  // namespace platform::desktop
