/*
 * Shows a play/pause button, a waveform and an elapsed / total time label inside a rounded strip,
 * and forwards the user's play/pause taps and waveform seeks to the owner's onPlayPause and onSeek
 * callbacks. The owner pushes state in through setPlaying, setProgress, reseed and setReveal. Each
 * progress update rewrites the time text and then lays the children out again, because the label's
 * width sets how much room the waveform gets.
 */
#include "Zeduv/History/HistoryPlayerStrip.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/History/SquareIconButton.h"
#include "Zeduv/History/WaveformView.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "kit/PlaybackTimeText.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace zeduv {

HistoryPlayerStrip::HistoryPlayerStrip(QWidget* parent)
    : QWidget(parent),
      playButton_(new SquareIconButton(this)),
      waveform_(new WaveformView(barCount, this)),
      timeLabel_(new KitLabel(QStringLiteral("0:00 / 0:00"), this)) {
    playButton_->setColors(VLColor::accentSoft(), VLColor::onAccent());
    playButton_->setCornerRadius(11);
    playButton_->resize(22, 22);
    // Sets the first symbol, tooltip and accessible name, so the button reads as "play" before the
    // owner calls anything.
    setPlaying(false);
    QObject::connect(playButton_, &QPushButton::clicked, this, [this] { playPauseTapped(); });

    timeLabel_->setFont(VLFont::tabular(VLFont::system(9, QFont::Medium)));
    // Small text on the strip's control fill: the secondary text colour reads there.
    timeLabel_->setColor(VLColor::textSecondary());
    timeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label is never cut short: resizeEvent sizes it to its full sizeHint and gives the
    // waveform whatever room is left.
    timeLabel_->setElideMode(Qt::ElideNone);

    // The waveform's callback checks through this guard that the strip still exists before it
    // touches onSeek.
    QPointer<HistoryPlayerStrip> self(this);
    waveform_->onSeek = [self](double fraction) {
        if (self && self->onSeek) {
            // A copy is called, so the callback stays alive even if running it reassigns onSeek.
            auto run = self->onSeek;
            run(fraction);
        }
    };
}

void HistoryPlayerStrip::setPlaying(bool playing) {
    isPlaying_ = playing;
    playButton_->setSymbol(playing ? "pause.fill" : "play.fill", 11);
    const QString text = Lq(playing ? "history.playerStrip.pause" : "history.playerStrip.play");
    playButton_->setToolTip(text);
    playButton_->setAccessibleName(text);
}

void HistoryPlayerStrip::setProgress(double fraction, double elapsed, double total) {
    waveform_->setProgress(fraction);
    // A non-finite total is stored as 0.
    waveform_->totalDuration = std::isfinite(total) ? total : 0;
    const QString text =
        QString::fromStdString(kit::playbackTimeText(elapsed) + " / " + kit::playbackTimeText(total));
    timeLabel_->setText(text);
    waveform_->setValueText(text);
    // The new text can change the label's width, so the layout runs again at once.
    resizeEvent(nullptr);
}

QString HistoryPlayerStrip::timeText() const { return timeLabel_->text(); }

void HistoryPlayerStrip::reseed(std::string_view entryID) { waveform_->reseed(entryID); }

void HistoryPlayerStrip::setReveal(double reveal) { waveform_->setReveal(reveal); }

void HistoryPlayerStrip::playPauseTapped() {
    if (onPlayPause) {
        auto run = onPlayPause;
        run();
    }
}

void HistoryPlayerStrip::resizeEvent(QResizeEvent*) {
    const int h = height();
    // Example: a height of 36 puts the 22-pixel button at y 7, 10 pixels from the left edge.
    playButton_->setGeometry(10, (h - 22) / 2, 22, 22);
    const int labelWidth = timeLabel_->sizeHint().width();
    const int labelHeight = timeLabel_->sizeHint().height();
    timeLabel_->setGeometry(width() - 10 - labelWidth, (h - labelHeight) / 2, labelWidth, labelHeight);
    const int waveX = 10 + 22 + 8;
    // The waveform starts at x 40 and stops 8 pixels short of the label, inset 7 pixels top and
    // bottom. With a width of 300 and a label 60 wide, the label sits at x 230 and the waveform is
    // 182 wide; max keeps both sizes from going negative.
    waveform_->setGeometry(waveX, 7, std::max(0, timeLabel_->x() - 8 - waveX), std::max(0, h - 14));
}

void HistoryPlayerStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, VLColor::cardControl().resolve(this));
}

}  // namespace zeduv
