/*
 * Animates three bars from a level that the owner writes into targetLevel. The timer runs only
 * between show and hide. Each timeout calls tick, which advances a fixed 1/60 s of animation time,
 * eases the smoothed level a quarter of the way to the target, and moves each bar part of the way
 * toward a height built from the level, a per-bar wobble and an idle drift. Nothing is painted
 * until the first tick.
 */
#include "Zeduv/Overlay/AudioBarsView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zeduv {

AudioBarsView::AudioBarsView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    timer_.setInterval(16);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &AudioBarsView::tick);
}

const std::array<AudioBarsView::BarConfig, AudioBarsView::barCount>& AudioBarsView::barConfigs() {
    static const std::array<BarConfig, barCount> configs{{
        {0.85, 0.18, 0.0, 2.0 / 3.0, QColor(255, 227, 241)},
        {1.25, 0.25, 0.7, 1.0, QColor(255, 255, 255)},
        {0.85, 0.18, 1.4, 2.0 / 3.0, QColor(255, 227, 241)},
    }};
    return configs;
}

void AudioBarsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
}

void AudioBarsView::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void AudioBarsView::tick() {
    // Time moves by a fixed step whatever the real interval, so a late timer slows the motion
    // instead of making it jump.
    animationTime_ += 1.0 / 60.0;
    // A level that is not a number leaves the smoothed level where it was.
    if (std::isfinite(targetLevel)) currentLevel_ += (targetLevel - currentLevel_) * 0.25f;
    const double t = animationTime_;
    const double level = currentLevel_;
    for (int i = 0; i < barCount; ++i) {
        const BarConfig& c = barConfigs()[i];
        const double cap = c.heightScale * maxBarHeight;
        const double idle =
            0.3 * (0.15 * std::sin(c.phase + 1.5 * t) + 0.08 * std::sin(1.7 * c.phase + 2.3 * t) +
                   0.1 * std::cos(0.5 * c.phase + 0.7 * t));
        // Example: the middle bar (audioMult 1.25, cap 24) at level 0.5, with the sine term and
        // idle at 0, targets 24 × 0.625 = 15. The result is then clamped to 5..cap, and h moves
        // 0.25 of the gap per tick for that bar.
        double target = cap * (c.audioMult * level * (1 + 0.4 * std::sin(c.phase + 4 * t)) + idle);
        target = std::min(std::max(target, minBarHeight), cap);
        double& h = barHeights_[i];
        h += c.smoothing * (target - h);
        h = std::max(h, minBarHeight);
    }
    ticked_ = true;
    update();
}

QRectF AudioBarsView::barRect(int index) const {
    const double h = barHeights_[index];
    const QPointF mid = QRectF(rect()).center();
    // Bar 1 sits on the view's centre, and bars 0 and 2 sit 7 px to its left and right.
    const double cx = mid.x() + barSpacing * (index - 1);
    return {cx - barWidth / 2, mid.y() - h / 2, barWidth, h};
}

void AudioBarsView::paintEvent(QPaintEvent*) {
    if (!ticked_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < barCount; ++i) {
        p.setBrush(barConfigs()[i].color);
        p.drawRoundedRect(barRect(i), 2, 2);
    }
}

}  // namespace zeduv
