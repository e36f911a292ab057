#pragma once
// Dark or light drawing. Every view draws in its effective appearance: its own choice, else
// the nearest ancestor's (windows included), else the application's (dark unless set).
// "system" follows the desktop's colour scheme: GNOME's color-scheme through GSettings when
// that schema exists, else the lightness of the palette's window colour.
#include <QObject>
#include <optional>

class QWidget;

namespace zeduv {

class Appearance {
public:
    enum class Choice { dark, light, system };

    constexpr Appearance() = default;  // dark
    static constexpr Appearance dark() { return Appearance(true); }
    static constexpr Appearance light() { return Appearance(false); }
    constexpr bool isDark() const { return dark_; }
    constexpr bool operator==(const Appearance&) const = default;

    // The appearance a view draws in; nullptr gives the application's.
    static Appearance of(const QWidget* view);
    static Appearance application();
    static Appearance desktop();
    static Appearance resolve(Choice choice);

    static Choice applicationChoice();
    static void setApplicationChoice(Choice choice);
    // A window's or view's own choice, inherited by its children; nullopt inherits again.
    static void setChoice(QWidget* view, std::optional<Choice> choice);
    static std::optional<Choice> choice(const QWidget* view);

    // Repaints every visible view and tells the listeners (owners of fixed colours, such as
    // the comet gradient, choose them again). Called on every change of the above and when
    // the desktop's scheme or the palette changes.
    static void notifyChanged();

private:
    constexpr explicit Appearance(bool dark) : dark_(dark) {}
    bool dark_ = true;
};

// Emits changed() after any appearance change (application, desktop, or a view's choice).
class AppearanceNotifier : public QObject {
    Q_OBJECT
public:
    static AppearanceNotifier& shared();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppearanceNotifier();
};

}  // namespace zeduv
