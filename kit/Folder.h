#pragma once
// A history folder: a name, a hue for its chip and cards, a display rank, and the two
// flags for the built-in All folder and the folder new dictations are filed in.
#include "platform/core/Expected.h"
#include "platform/core/Json.h"

#include <cstdint>
#include <string>

namespace kit {

struct Folder {
    std::string id;  // upper-case UUID
    std::string name;
    double hue = 0;  // degrees; negative for the neutral look (-1), -2 for the rainbow look
    std::int64_t order = 0;
    bool isAllFolder = false;
    bool isDefault = false;

    static constexpr double allFolderHue = -1.0;
    static constexpr double rainbowHue = -2.0;

    // A new All folder: fresh id, "All", hue -1, order 0.
    static Folder makeAllFolder(bool isDefault);

    friend bool operator==(const Folder&, const Folder&) = default;

    void appendJson(std::string& out) const;
    std::string json() const;
    // Every key is required. A hue read from a file is brought into the range the colour
    // code can use: hues of 360 or more are taken modulo 360, negative hues below -2 (the
    // neutral look) become -1.
    static platform::core::Expected<Folder, platform::core::Error> fromJson(const platform::core::Json& object);
};

}  // namespace kit
