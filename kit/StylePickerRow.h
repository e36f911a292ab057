#pragma once
// What the orb's style picker shows: the styles as it shows them, the headers' texts, a row's
// glyph, and the rows themselves.
#include <optional>
#include <string>
#include <variant>

namespace kit {

struct StylePickerStyle {
    std::string id;
    std::string name;
    std::optional<std::string> emoji;
    bool operator==(const StylePickerStyle&) const = default;
};

// Already localised by the caller.
struct StylePickerHeaders {
    std::string myStyles;
    std::string builtIn;
    std::string shortcutHint;
    bool operator==(const StylePickerHeaders&) const = default;
};

// An emoji drawn as text, or the name of a symbol image.
struct StylePickerGlyph {
    enum class Kind { emoji, symbol };
    Kind kind = Kind::symbol;
    std::string value;
    static StylePickerGlyph emoji(std::string text) { return {Kind::emoji, std::move(text)}; }
    static StylePickerGlyph symbol(std::string name) { return {Kind::symbol, std::move(name)}; }
    bool operator==(const StylePickerGlyph&) const = default;
};

struct StylePickerRow {
    enum class Kind { header, style, divider, newStyle };
    Kind kind = Kind::divider;
    // header: title and optional hint; style: id, glyph, name (in title), active, dimmed.
    std::string title;
    std::optional<std::string> hint;
    std::string id;
    StylePickerGlyph glyph;
    bool isActive = false;
    bool isDimmed = false;

    static StylePickerRow header(std::string title, std::optional<std::string> hint) {
        StylePickerRow r;
        r.kind = Kind::header;
        r.title = std::move(title);
        r.hint = std::move(hint);
        return r;
    }
    static StylePickerRow style(std::string id, StylePickerGlyph glyph, std::string name, bool isActive, bool isDimmed) {
        StylePickerRow r;
        r.kind = Kind::style;
        r.id = std::move(id);
        r.glyph = std::move(glyph);
        r.title = std::move(name);
        r.isActive = isActive;
        r.isDimmed = isDimmed;
        return r;
    }
    static StylePickerRow divider() { return {}; }
    static StylePickerRow newStyle() {
        StylePickerRow r;
        r.kind = Kind::newStyle;
        return r;
    }
    bool operator==(const StylePickerRow&) const = default;
};

enum class StylePickerNavDirection { up, down };

}  // namespace kit
