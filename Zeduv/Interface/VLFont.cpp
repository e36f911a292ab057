#include "Zeduv/Interface/VLFont.h"

#include "Zeduv/Foundation/ResourceBundle.h"
#include "platform/core/Logging.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace zeduv::VLFont {
namespace {

namespace Log = platform::core::Log;

constexpr const char* displayFamily = "Bricolage Grotesque";
constexpr const char* textFamily = "Inter";
constexpr const char* symbolFallback = "DejaVu Sans";
// Before any other fall-back: emoji and their modifiers and joiners then come from one face,
// which joins them (a monochrome symbol face would otherwise take the thumb of 👍🏽 and leave
// the skin tone to this one).
constexpr const char* emojiFamily = "Noto Color Emoji";
constexpr std::array<int, 4> displayWeights{500, 600, 700, 800};

struct State {
    bool didRegister = false;
    bool available = false;
    std::vector<int> fontIds;
    std::map<int, bool> displayFaces;  // weight → its face exists, known after registration
};

State& state() {
    static State s;
    return s;
}

// PostScript names of the display faces (the names of the faces registration must yield).
const std::map<int, const char*>& bricolagePostScriptNames() {
    static const std::map<int, const char*> names{{500, "BricolageGrotesque-Medium"},
                                                  {600, "BricolageGrotesque-SemiBold"},
                                                  {700, "BricolageGrotesque-Bold"},
                                                  {800, "BricolageGrotesque-ExtraBold"}};
    return names;
}

// The font file by base name: at the bundle's top level, else in "Fonts".
std::optional<std::filesystem::path> fontURL(const std::string& name, const std::string& ext = "ttf") {
    const auto& bundle = ResourceBundle::zeduvResources();
    if (!bundle) return std::nullopt;
    if (auto top = bundle->url(name, ext, ".")) return top;
    return bundle->url(name, ext, "Fonts");
}

// Whether a face of the family with exactly this weight is installed (registered or system).
bool hasFace(const QString& family, int weight) {
    if (!QFontDatabase::families().contains(family)) return false;
    for (const QString& style : QFontDatabase::styles(family))
        if (QFontDatabase::weight(family, style) == weight && !QFontDatabase::italic(family, style)) return true;
    return false;
}

void sizeFont(QFont& font, double size) {
    if (size == std::floor(size)) {
        font.setPixelSize(static_cast<int>(size));
        return;
    }
    // Pixel sizes are whole numbers in Qt: a half pixel is kept through the point size.
    const double dpi = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(size * 72.0 / dpi);
}

QFont::Weight fallbackWeight(int weight) {
    switch (weight) {
    case 600: return QFont::DemiBold;
    case 700: return QFont::Bold;
    case 800: return QFont::ExtraBold;
    default: return QFont::Medium;
    }
}

void registerFile(const std::string& base, const std::string& ext, bool required) {
    auto url = fontURL(base, ext);
    if (!url) {
        if (required) Log::line("[VLFont] missing bundled font " + base + "." + ext);
        return;
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(url->string()));
    if (id < 0) {
        Log::line("[VLFont] failed to register " + base + ": the file is not a font Qt can load");
        return;
    }
    state().fontIds.push_back(id);
}

}  // namespace

void registerFonts() {
    State& s = state();
    if (s.didRegister) return;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;  // no font database yet
    s.didRegister = true;  // set first: a failed registration is never retried
    for (int w : displayWeights) registerFile("BricolageGrotesque-" + std::to_string(w), "ttf", true);
    for (int w : displayWeights) registerFile("BricolageGrotesque-Tabular-" + std::to_string(w), "ttf", false);
    for (const char* face : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold"})
        registerFile(std::string("Inter-Tabular-") + face, "otf", false);
    for (int w : displayWeights) s.displayFaces[w] = hasFace(displayFamily, w);
    s.available = s.displayFaces[800];
    if (!s.available) Log::line("[VLFont] Bricolage unavailable — display styles fall back to system font");
}

bool displayFontAvailable() { return state().available; }

QFont system(double size, QFont::Weight weight) {
    QFont font;
    font.setFamilies({textFamily, emojiFamily, symbolFallback});
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    sizeFont(font, size);
    return font;
}

QFont display(double size, int weight) {
    registerFonts();
    // A weight whose own face is missing takes the system font, never a neighbouring weight.
    const auto face = state().displayFaces.find(weight);
    if (state().available && bricolagePostScriptNames().count(weight) && face != state().displayFaces.end() && face->second) {
        QFont font;
        font.setFamilies({displayFamily, emojiFamily, symbolFallback});
        font.setWeight(static_cast<QFont::Weight>(weight));
        font.setStyleStrategy(QFont::PreferAntialias);
        sizeFont(font, size);
        return font;
    }
    return system(size, fallbackWeight(weight));
}

QFont tabular(const QFont& font) {
    const QStringList families = font.families().isEmpty() ? QStringList{font.family()} : font.families();
    const QString tabularFamily = families.front() + " Tabular";
    if (!QFontDatabase::families().contains(tabularFamily)) return font;
    QFont t = font;
    QStringList withTabular = families;
    withTabular.prepend(tabularFamily);
    t.setFamilies(withTabular);
    return t;
}

double pixelSize(const QFont& font) {
    if (font.pixelSize() > 0) return font.pixelSize();
    const double dpi = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchY() : 96.0;
    return font.pointSizeF() * dpi / 72.0;
}

void resetForTesting() {
    for (int id : state().fontIds) QFontDatabase::removeApplicationFont(id);
    state() = State{};
}

}  // namespace zeduv::VLFont
