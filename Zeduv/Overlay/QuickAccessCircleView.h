#pragma once
// The orb's face: the application icon cut to a 38-pt disc with a thin violet rim, dimmed
// while idle, and a pink recording ring that breathes while a dictation records and swells
// with the microphone level. It tracks the pointer over the 46-pt square at its centre and
// reports presses there to the orb window, which drags. Main thread only.
#include "Zeduv/Interface/KeyedAnimations.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace zeduv {

class QuickAccessCircleView : public QWidget {
    Q_OBJECT
public:
    enum class DragPhase { press, move, release };

    explicit QuickAccessCircleView(QWidget* parent = nullptr);

    std::function<void(bool)> onHoverChange;
    // Presses inside the hover square and the moves and release that follow (Qt's implicit
    // grab keeps them here), with the pointer in Qt's global coordinates.
    std::function<void(DragPhase, QPointF)> onMouseDrag;

    bool isExpanded = false;
    bool isRecording = false;
    bool isWorking = false;
    bool isHovered() const { return isHovered_; }
    double diameter() const { return diameter_; }
    bool isActive() const { return isRecording || isWorking || isHovered_ || isExpanded; }

    // Brings the drawing in line with the flags (nothing before the view has been shown).
    void applyAppearance(bool animated);
    // One microphone level report, 0 to 1; ignored while not recording and when not a number.
    void setAudioLevel(float level);

    // The icon image, `side` points square, rendered once at twice the density.
    static QImage appIconImage(double side);
    // The press and hover square in the view's coordinates.
    QRectF hoverSquare() const;
    // Inside the square (its left and top edges count, its right and bottom ones do not).
    bool hitTest(const QPointF& point) const;

    // The face's own layer: its opacity (the orb's model-loading pulse) and its animations.
    KeyedAnimations& layerAnimations() { return layerAnimations_; }
    void setLayerOpacity(double opacity);
    // Removes an animation of the face's layer; the layer shows its model value again.
    void removeLayerAnimation(const QString& key);
    // The ring's animations ("breathe", "breathe.scale") and the level's scale ("transform").
    KeyedAnimations& ringAnimations() { return ringAnimations_; }

    // What is drawn now (tests and renders).
    struct Presentation {
        double layerOpacity = 1;
        double iconOpacity = 0.85;
        double rimOpacity = 0.45;
        bool ringVisible = false;
        double ringOpacity = 1;
        double ringBreathScale = 1;
        double ringLevelScale = 1;
    };
    const Presentation& presentation() const { return shown_; }
    float ringLevel() const { return ringLevel_; }
    bool layersBuilt() const { return layersBuilt_; }
    // Without a compositor the orb's alpha is painted (the window cannot fade).
    void setPaintedAlpha(double alpha);
    double paintedAlpha() const { return paintedAlpha_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildLayersIfNeeded();
    void setHovered(bool hovered);
    void setRecordingRing(bool visible);
    void startBreathing();
    void animateOpacity(const QString& key, double Presentation::*field, double to, bool animated);

    double diameter_ = 38;
    bool isHovered_ = false;
    bool layersBuilt_ = false;
    bool dragging_ = false;
    float ringLevel_ = 0;
    double paintedAlpha_ = 1;
    QImage icon_;
    Presentation shown_;
    KeyedAnimations layerAnimations_;
    KeyedAnimations appearanceAnimations_;
    KeyedAnimations ringAnimations_;
};

}  // namespace zeduv
