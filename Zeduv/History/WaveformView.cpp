/*
 * Draws a row of rounded bars whose heights come from WaveformBars, seeded by the entry id after
 * reseed. Progress colours the played bars, reveal sets each bar's alpha and height, and seeks are
 * reported through onSeek rather than applied. The bar list is rebuilt from the widget's size on
 * every paint.
 */
#include "Zeduv/History/WaveformView.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/VLColor.h"
#include "kit/WaveformBars.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zeduv {

namespace Bars = kit::WaveformBars;

WaveformView::WaveformView(int barCount, QWidget* parent)
    : QWidget(parent), barCount_(barCount), heights_(Bars::generateHeights(barCount)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(Lq("history.playerStrip.waveform.a11y"));
}

void WaveformView::reseed(std::string_view entryID) {
    heights_ = Bars::generateHeights(barCount_, Bars::seed(entryID));
    update();
}

void WaveformView::setProgress(double progress) {
    // A NaN or infinite progress is treated as 0.
    progress_ = std::isfinite(progress) ? progress : 0;
    update();
}

void WaveformView::setReveal(double reveal) {
    reveal_ = reveal;
    update();
}

void WaveformView::setValueText(const QString& text) {
    valueText_ = text;
    setAccessibleDescription(text);
}

std::vector<WaveformView::Bar> WaveformView::bars() const {
    std::vector<Bar> out;
    const double w = width(), h = height();
    // A view with no width or no bars yields an empty list.
    if (w <= 0 || barCount_ <= 0) return out;
    const double pitch = Bars::pitch(w, barCount_);
    for (int i = 0; i < barCount_; ++i) {
        const double a = Bars::alpha(reveal_, i, barCount_);
        // Bars not yet revealed are left out entirely.
        if (a <= 0) continue;
        const double bh = Bars::barHeight(a, heights_[static_cast<std::size_t>(i)], h);
        // Each bar is centred vertically at pitch × index. For example, a height of 20 and a bar 8
        // high gives y = 6.
        out.push_back({i, QRectF(pitch * i, (h - bh) / 2, Bars::barWidth, bh), a, Bars::isPlayed(progress_, i, barCount_)});
    }
    return out;
}

void WaveformView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor played = VLColor::accentSoft().resolve(this);
    const QColor track = VLColor::waveformTrack().resolve(this);
    for (const Bar& bar : bars()) {
        QColor c = bar.played ? played : track;
        c.setAlphaF(static_cast<float>(bar.alpha));
        QPainterPath path;
        path.addRoundedRect(bar.rect, 1, 1);
        p.fillPath(path, c);
    }
}

void WaveformView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void WaveformView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!onSeek) return;
    // Fires on release, and only when the release lies within the view's height and clickSeek
    // accepts the x position.
    if (auto fraction = Bars::clickSeek(event->position().x(), width()); fraction && event->position().y() >= 0 &&
                                                                          event->position().y() < height()) {
        // The callback is copied before it runs, so a handler that replaces onSeek does not
        // destroy the function while it is executing.
        auto run = onSeek;
        run(*fraction);
    }
}

void WaveformView::arrow(bool forward) {
    if (!onSeek) return;
    // arrowSeek works from the current progress and totalDuration, and may decline to seek.
    if (auto target = Bars::arrowSeek(progress_, totalDuration, forward)) {
        auto run = onSeek;
        run(*target);
    }
}

void WaveformView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left) {
        event->accept();
        arrow(event->key() == Qt::Key_Right);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Both accessibility actions report success even when no seek happens.
bool WaveformView::accessibilityPerformIncrement() {
    arrow(true);
    return true;
}

bool WaveformView::accessibilityPerformDecrement() {
    arrow(false);
    return true;
}

}  // namespace zeduv
