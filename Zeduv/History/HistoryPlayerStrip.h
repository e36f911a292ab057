#pragma once
// The inline player a history card opens above its footer: a round play/pause button, the
// 34-bar waveform and the elapsed / total time. It plays nothing itself: it reports the
// user's intents (onPlayPause, onSeek) and shows what its owner pushes in.
#include <QWidget>

#include <functional>
#include <string_view>

namespace zeduv {

class KitLabel;
class SquareIconButton;
class WaveformView;

class HistoryPlayerStrip : public QWidget {
public:
    explicit HistoryPlayerStrip(QWidget* parent = nullptr);

    static constexpr int barCount = 34;

    void setPlaying(bool playing);
    bool isPlaying() const { return isPlaying_; }
    // Non-finite fractions draw as 0; the times read as kit::playbackTimeText does.
    void setProgress(double fraction, double elapsed, double total);

    // The owner's handles on the waveform.
    void reseed(std::string_view entryID);
    void setReveal(double reveal);

    std::function<void()> onPlayPause;
    std::function<void(double)> onSeek;

    SquareIconButton* playButton() const { return playButton_; }
    WaveformView* waveform() const { return waveform_; }
    KitLabel* timeLabel() const { return timeLabel_; }
    QString timeText() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void playPauseTapped();

    SquareIconButton* playButton_;
    WaveformView* waveform_;
    KitLabel* timeLabel_;
    bool isPlaying_ = false;
};

}  // namespace zeduv
