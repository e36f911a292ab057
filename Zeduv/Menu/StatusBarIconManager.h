#pragma once
// The tray icon: a small microphone, plain when idle or ready, filled red while recording,
// crossed out in orange on an error, and a violet ring while the local model loads (a
// determinate arc with a progress, a spinning quarter arc without one).
//
// Images are 22 × 22 points drawn at 2× (44 × 44 pixels). The geometry is given with y
// growing upwards from the bottom left and converted once, in the drawing. Trays do not tint
// images, so the plain states and the loading ring's small microphone take a foreground that
// contrasts with the desktop's colour scheme; the other states keep their colours.
// Main thread only.
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/KitTimers.h"
#include "kit/ProgressFraction.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace zeduv {

class StatusBarIconManager : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { loading, idle, ready, recording, error };
        Kind kind = Kind::idle;
        std::optional<double> progress;  // loading only, 0 to 1

        // A progress that is not a number (a download of unknown size) spins as unknown.
        static State loading(std::optional<double> progress = std::nullopt) {
            return {Kind::loading, progress ? kit::clampedProgress(*progress) : std::nullopt};
        }
        static State idle() { return {Kind::idle, std::nullopt}; }
        static State ready() { return {Kind::ready, std::nullopt}; }
        static State recording() { return {Kind::recording, std::nullopt}; }
        static State error() { return {Kind::error, std::nullopt}; }
        friend bool operator==(const State&, const State&) = default;
    };

    static constexpr double ringLineWidth = 2;
    static constexpr double ringRadius = 8;
    static constexpr double imageSize = 22;  // points, both ways
    static constexpr double scale = 2;       // pixels per point
    static constexpr std::chrono::milliseconds tickInterval{16};  // about 60 a second
    static inline const QColor recordingColor{0xff, 0x5f, 0x78};
    static inline const QColor errorColor{0xff, 0x8c, 0x5e};
    static inline const QColor ringColor{0xa7, 0x6c, 0xff};

    // Receives every image drawn (the tray icon); absent: the images go nowhere.
    using IconSink = std::function<void(const QIcon&)>;
    explicit StatusBarIconManager(IconSink sink = {}, QObject* parent = nullptr);
    ~StatusBarIconManager() override;

    // Assigned by callers; nothing is drawn until updateIcon().
    State currentState = State::idle();

    // Draws currentState and hands it to the sink.
    void updateIcon();
    // Spins the indeterminate ring: +6° a tick, back to 0 at a full turn. A second call
    // while it spins changes nothing.
    void startAnimation();
    // Stops the spin; the next one starts at twelve o'clock.
    void stopAnimation();
    bool isAnimating() const { return tick_ != nullptr; }
    double rotationAngle() const { return rotationAngle_; }  // radians
    // Holds the indeterminate ring at one angle (still pictures); the spin moves on from it.
    void setRotationAngle(double radians) { rotationAngle_ = radians; }
    const QImage& lastImage() const { return lastImage_; }

    // The image of a state at the current rotation, on a desktop of that scheme.
    QImage generateIcon(const State& state, Appearance scheme) const;
    QImage generateIcon(const State& state) const { return generateIcon(state, Appearance::desktop()); }
    // The plain states' colour on a desktop of that scheme.
    static QColor foreground(Appearance scheme);

private:
    void scheduleTick();
    void drawProgressRing(QPainter& p, std::optional<double> progress) const;
    static void drawSlash(QPainter& p, const QColor& color);

    IconSink sink_;
    std::shared_ptr<KitTimer> tick_;
    int step_ = 0;
    double rotationAngle_ = 0;
    QImage lastImage_;
};

}  // namespace zeduv
