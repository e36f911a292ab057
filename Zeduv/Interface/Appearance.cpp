// GIO first: its headers use the word "signals", which Qt defines as a keyword.
#include <gio/gio.h>

#include "Zeduv/Interface/Appearance.h"

#include "Zeduv/Interface/DesktopSettings.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace zeduv {
namespace {

// The dynamic property on a widget that holds its own Choice as an int; an invalid QVariant means
// the widget inherits its choice.
constexpr const char* choiceProperty = "zeduvAppearance";
constexpr const char* interfaceSchema = "org.gnome.desktop.interface";

// A function-local static, so the application's choice starts as dark on first use and is shared
// by every caller.
Appearance::Choice& appChoice() {
    static Appearance::Choice c = Appearance::Choice::dark;
    return c;
}

// The desktop's appearance, read once and again after each change.
std::optional<Appearance>& cachedDesktop() {
    static std::optional<Appearance> a;
    return a;
}

// Only prefer-dark and prefer-light decide the result here. Any other value, or no key, falls
// through to the palette, where a window colour with lightness under 0.5 means dark. Without a
// QGuiApplication there is no palette, so the result is dark.
Appearance readDesktop() {
    if (auto scheme = DesktopSettings::gsettingsString(interfaceSchema, "color-scheme")) {
        if (*scheme == "prefer-dark") return Appearance::dark();
        if (*scheme == "prefer-light") return Appearance::light();
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return Appearance::dark();
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5 ? Appearance::dark() : Appearance::light();
}

// The handler for changed::color-scheme. notifyChanged drops the cached value, so the next
// desktop() reads the scheme again.
void schemeChanged(GSettings*, gchar*, gpointer) { Appearance::notifyChanged(); }

// Follows the desktop's colour scheme while the process runs (when GNOME's schema exists).
void watchDesktopScheme() {
    // Set before the lookups, so a missing schema is looked up only once and repeated
    // constructions never connect twice.
    static bool watching = false;
    if (watching) return;
    watching = true;
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    // The lookup is recursive (TRUE), so parent schema sources count. Without GNOME's schema, the
    // desktop is followed only through palette changes.
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, interfaceSchema, TRUE) : nullptr;
    if (!schema) return;
    if (g_settings_schema_has_key(schema, "color-scheme")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);  // kept for the process
        g_signal_connect(settings, "changed::color-scheme", G_CALLBACK(schemeChanged), nullptr);
    }
    g_settings_schema_unref(schema);
}

}  // namespace

AppearanceNotifier::AppearanceNotifier() {
    // The filter is how palette changes reach notifyChanged. If it is constructed before a
    // QCoreApplication exists, it is never installed.
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
    watchDesktopScheme();
}

bool AppearanceNotifier::eventFilter(QObject* watched, QEvent* event) {
    // The palette is the desktop's fall-back scheme.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) Appearance::notifyChanged();
    // The event is passed on unchanged, so the filter never swallows anything.
    return QObject::eventFilter(watched, event);
}

AppearanceNotifier& AppearanceNotifier::shared() {
    static AppearanceNotifier* n = new AppearanceNotifier();  // lives until the process ends
    return *n;
}

Appearance Appearance::desktop() {
    // Calling shared() first sets up the watch before the first read, so any later change resets
    // the cache.
    AppearanceNotifier::shared();  // starts watching the desktop
    if (!cachedDesktop()) cachedDesktop() = readDesktop();
    return *cachedDesktop();
}

Appearance Appearance::resolve(Choice c) {
    switch (c) {
    case Choice::dark: return dark();
    case Choice::light: return light();
    case Choice::system: return desktop();
    }
    // Only reached by a Choice outside the three values, such as one cast from a stored int; it
    // resolves to dark.
    return dark();
}

Appearance Appearance::application() { return resolve(appChoice()); }

Appearance::Choice Appearance::applicationChoice() { return appChoice(); }

void Appearance::setApplicationChoice(Choice c) {
    // Setting the same choice again repaints nothing and emits nothing.
    if (appChoice() == c) return;
    appChoice() = c;
    notifyChanged();
}

std::optional<Appearance::Choice> Appearance::choice(const QWidget* view) {
    if (!view) return std::nullopt;
    const QVariant v = view->property(choiceProperty);
    if (!v.isValid()) return std::nullopt;
    // The int is cast back without a range check; resolve() turns an unknown value into dark.
    return static_cast<Choice>(v.toInt());
}

void Appearance::setChoice(QWidget* view, std::optional<Choice> c) {
    // The comparison is on optionals, so clearing a widget that has no choice, or setting its
    // current one, does nothing.
    if (!view || choice(view) == c) return;
    view->setProperty(choiceProperty, c ? QVariant(static_cast<int>(*c)) : QVariant());
    notifyChanged();
}

Appearance Appearance::of(const QWidget* view) {
    // The walk goes up through parentWidget, so the nearest own choice wins. For example, a button
    // inside a window set to light draws light even when the application is dark.
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (auto c = choice(w)) return resolve(*c);
    return application();
}

void Appearance::notifyChanged() {
    // The cache is dropped first, so listeners that call desktop() from changed() read the new
    // scheme.
    cachedDesktop().reset();
    // Only a QApplication has widgets; other application types go straight to the signal.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* w : QApplication::allWidgets())
            if (w->isVisible()) w->update();
    }
    Q_EMIT AppearanceNotifier::shared().changed();
}

}  // namespace zeduv
