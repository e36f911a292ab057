#pragma once
// The made-up sample data of the design review's pictures. No name here is a real product's,
// and no prompt is a user's.
#include "kit/StylePickerRow.h"

#include <string>
#include <vector>

namespace zeduv::DesignQASamples {

// A short chat-model name (history cards, tooltips).
inline const std::string modelName = "vela-mini";
// A two-word name of the cloud engine, eleven characters (tooltip case 0).
inline const std::string cloudEngineTitle = "Cloud Relay";
// A style name for the capsule's style button.
inline const std::string capsuleStyleName = "Письмо";
// The masked cloud key of the "haskey" styles pictures, in the key store's masked form.
inline const std::string maskedKey = "gsk_\u2026R3vw";
// What the key pictures show typed into the field (made up; a malformed one for that state).
inline const std::string pastedKey = "gsk_Xq7Lm2Pv9Tn4Wd8Zc3R3vw";
inline const std::string malformedKey = "gsk Xq7Lm2";

struct CustomStyle {
    std::string pickerID;  // the id the style popover is given
    std::string storeID;   // the id in the sample styles file (the store's UUID form)
    std::string name;
    std::string emoji;
    std::string prompt;
};

inline const std::vector<CustomStyle>& customStyles() {
    static const std::vector<CustomStyle> styles = {
        {"c1", "6F1C2A10-0000-4000-8000-000000000001", "Клиент: Acme", "💼",
         "Rewrite the dictation as a short, friendly message to a client. Keep names, dates and numbers exactly as "
         "spoken."},
        {"c2", "6F1C2A10-0000-4000-8000-000000000002", "Заметки", "📝",
         "Turn the dictation into tidy notes: one idea per line, no filler words."},
        {"c3", "6F1C2A10-0000-4000-8000-000000000003", "Очень длинное название стиля, которое не влезет", "✂️",
         "Make the text shorter without losing any fact."},
    };
    return styles;
}

inline std::vector<kit::StylePickerStyle> pickerCustomStyles() {
    std::vector<kit::StylePickerStyle> out;
    for (const auto& s : customStyles()) out.push_back({s.pickerID, s.name, s.emoji});
    return out;
}

inline std::vector<kit::StylePickerStyle> pickerBuiltInStyles() {
    return {{"builtin.none", "Без обработки", "🚫"}, {"builtin.polish", "Причесать", "✨"},
            {"builtin.email", "Тон письма", "✉️"},  {"builtin.bullets", "Список", "•"},
            {"builtin.commit", "Коммит", "🏷️"},     {"builtin.shorter", "Короче", "✂️"}};
}

}  // namespace zeduv::DesignQASamples
