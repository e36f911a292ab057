#pragma once
// The decorative waveform of a card's player: 34 bars whose heights come from the entry's id,
// filled in the accent colour up to the playback progress, revealed from left to right while
// the player opens, seeking on a click and on the arrow keys (5 s). It never moves the
// progress itself: the owner answers a seek with a new progress.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace zeduv {

class WaveformView : public QWidget {
public:
    explicit WaveformView(int barCount, QWidget* parent = nullptr);

    int barCount() const { return barCount_; }
    const std::vector<double>& heights() const { return heights_; }
    void reseed(std::string_view entryID);

    double progress() const { return progress_; }
    void setProgress(double progress);
    double reveal() const { return reveal_; }
    void setReveal(double reveal);
    double totalDuration = 0;
    std::function<void(double)> onSeek;

    // The accessibility value (the strip's time text).
    void setValueText(const QString& text);
    const QString& valueText() const { return valueText_; }
    // The accessibility increment and decrement: as the right and left arrows; always true.
    bool accessibilityPerformIncrement();
    bool accessibilityPerformDecrement();

    // What the next paint draws, bar by bar (bars with alpha 0 are left out).
    struct Bar {
        int index;
        QRectF rect;
        double alpha;
        bool played;
    };
    std::vector<Bar> bars() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void arrow(bool forward);

    int barCount_;
    std::vector<double> heights_;
    double progress_ = 0;
    double reveal_ = 1;
    QString valueText_;
};

}  // namespace zeduv
