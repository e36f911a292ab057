#pragma once
// The status pill: a click-through panel centred on the orb, stacked under it, that shows
// the lock pill while a hands-free dictation records and the loading pill while a model
// loads or downloads, and switches the orb's recording ring and spinner with them. The
// recording coordinator drives it as its dictation overlay. Main thread only.
#include "Zeduv/Dictation/DictationOverlay.h"
#include "Zeduv/Interface/FloatingPanel.h"
#include "Zeduv/Interface/KeyedAnimations.h"
#include "kit/ScreenGeometry.h"

#include <QFont>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::core {
class Defaults;
}

namespace zeduv {

class QuickAccessIconWindow;

class QuickAccessBlobWindow : public FloatingPanel, public DictationOverlay {
    Q_OBJECT
public:
    enum class Mode { recording, transcribing, loading };

    static constexpr double windowWidth = 360;
    static constexpr double windowHeight = 200;
    static constexpr double iconRadius = 19;
    static constexpr double statusGap = 8;

    // `defaults` null: the standard store.
    explicit QuickAccessBlobWindow(platform::core::Defaults* defaults = nullptr);
    ~QuickAccessBlobWindow() override;

    // DictationOverlay
    void show(bool handsFree) override;
    void showTranscribing() override;
    void hide() override;
    void showLoading(const std::string& modelName, std::optional<double> progress) override;
    void pulseSpinner() override;
    void setAudioLevel(float level) override;

    void follow(kit::ScreenPoint iconCenter);
    QPointer<QuickAccessIconWindow> iconWindow;

    // The name of the push-to-talk key the lock pill tells the user to press.
    static std::string recordingStopKeyName(const platform::core::Defaults& defaults);
    // 11-pt text with equal-width digits.
    static QFont statusFont();

    // ---- State (tests and renders) ----
    Mode currentMode() const { return currentMode_; }
    std::int64_t showGeneration() const { return showGeneration_; }
    kit::ScreenPoint storedIconCenter() const { return storedIconCenter_; }
    kit::ScreenPoint pillOffset() const { return pillOffset_; }
    kit::ScreenPoint originInPoints() const { return origin_; }
    bool isOrderedFront() const { return orderedFront_; }
    double alpha() const { return alpha_; }
    struct Pill {
        std::string text;
        double alpha = 0;
        QRectF frame;     // in the window, y down
        double tailX = 0;  // the tail's tip (loading pill), in the window
    };
    const Pill& lockPill() const { return lock_; }
    const Pill& loadingPill() const { return loading_; }
    bool loadingPillAbove() const { return above_; }
    // The pill's text as drawn: cut with an ellipsis where it does not fit.
    std::string shownText(const Pill& pill) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QRegion shapeRegion() const override;
    QPainterPath shapeOutline() const override;

private:
    void reshape();
    void anchorOnOrb(const char* reason);
    kit::ScreenPoint liveIconCenter() const;
    void applyPillPlacement();
    void layoutPills();
    QRectF pillFrame(double width, double height, double top) const;
    QString elided(const Pill& pill, double width) const;
    void orderFront();
    void orderOut();
    void setOrbRecording(bool recording);
    void animateAlpha(double to, const QEasingCurve& curve, std::function<void()> completion);
    void animatePill(Pill& pill, const QString& key, double to);
    void applyAlpha(double alpha);
    void paintPill(QPainter& p, const Pill& pill, const QColor& textColor, bool withTail) const;

    platform::core::Defaults* defaults_;
    Pill lock_;
    Pill loading_;
    bool above_ = false;
    kit::ScreenPoint pillOffset_;
    Mode currentMode_ = Mode::recording;
    std::int64_t showGeneration_ = 0;
    kit::ScreenPoint storedIconCenter_;
    kit::ScreenPoint origin_;
    double alpha_ = 0;
    bool orderedFront_ = false;
    QFont font_;
    KeyedAnimations animations_;
};

}  // namespace zeduv
