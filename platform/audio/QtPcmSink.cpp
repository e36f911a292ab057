/*
 * Plays float frames on the default Qt output in pull mode. open builds a Feed on the audio thread
 * for QAudioSink to read from, along with the sink and a 20 ms drain timer. start, pause and stop
 * then drive the sink there, tracked by started_ and suspended_. When render returns fewer frames
 * than asked, Feed marks the stream ended. checkDrained, run by the timer, waits until the sink
 * has played what was written and then fires the drained callback once. A stop carrying an error
 * other than underrun after start goes to onFailure.
 */
#include "platform/audio/QtPcmSink.h"

#include "platform/audio/AudioThread.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <cstring>
#include <vector>

namespace platform::audio {

// Hands QAudioSink the rendered frames and notes where the stream ended.
class QtPcmSink::Feed : public QIODevice {
public:
    // Opening read-only lets QAudioSink pull from the device. open has already rejected a channel
    // count of zero or less.
    Feed(int channels, Render render, Drained drained)
        : channels_(static_cast<std::size_t>(channels)), render_(std::move(render)), drained_(std::move(drained)) {
        open(QIODevice::ReadOnly);
    }
    // Clears the end mark, the drained mark and the frame count for a new stream. start calls it
    // before the sink begins reading.
    void restart() {
        ended_ = false;
        drainedSent_ = false;
        framesWritten_ = 0;
    }
    bool ended() const { return ended_; }
    std::size_t framesWritten() const { return framesWritten_; }
    // The guard makes drained_ run once per stream, even if checkDrained fires again.
    void sendDrained() {
        if (drainedSent_) return;
        drainedSent_ = true;
        if (drained_) drained_();
    }
    bool isSequential() const override { return true; }
    // A large fixed figure of 1048576 bytes keeps QAudioSink pulling until the stream ends. After
    // the end, 0 tells it nothing more is coming.
    qint64 bytesAvailable() const override { return ended_ ? 0 : 1 << 20; }

protected:
    qint64 writeData(const char*, qint64) override { return -1; }
    // Renders whole frames only. With 2 channels (8-byte frames) and a maxlen of 4100, 512 frames
    // are asked for and 4 bytes go unused. A short render ends the stream, and every later read
    // returns 0.
    qint64 readData(char* data, qint64 maxlen) override {
        if (ended_) return 0;
        const std::size_t frameBytes = channels_ * sizeof(float);
        std::size_t frames = static_cast<std::size_t>(maxlen) / frameBytes;
        if (frames == 0) return 0;
        buffer_.resize(frames * channels_);
        std::size_t got = render_ ? render_(buffer_.data(), frames) : 0;
        if (got < frames) ended_ = true;
        // Only the frames actually rendered are copied out.
        std::memcpy(data, buffer_.data(), got * frameBytes);
        framesWritten_ += got;
        return static_cast<qint64>(got * frameBytes);
    }

private:
    std::size_t channels_;
    Render render_;
    Drained drained_;
    std::vector<float> buffer_;
    bool ended_ = false;
    bool drainedSent_ = false;
    std::size_t framesWritten_ = 0;
};

std::unique_ptr<PcmSink> makeSystemPcmSink() { return std::make_unique<QtPcmSink>(); }

// The timer is deleted first so checkDrained cannot run against a sink being torn down. The sink
// is stopped before the Feed it reads from is deleted.
QtPcmSink::~QtPcmSink() {
    if (!sink_) return;
    AudioThread::runBlocking([this] {
        delete drainTimer_;
        drainTimer_ = nullptr;
        if (sink_) sink_->stop();
        delete sink_;
        sink_ = nullptr;
        delete feed_;
        feed_ = nullptr;
    });
}

core::Expected<void, AudioError> QtPcmSink::open(const PcmFormat& format, Render render, Drained drained) {
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !AudioThread::isAvailable()) return core::unexpected(AudioError{AudioError::Kind::noDevice, "no audio output"});
    QAudioFormat qformat;
    qformat.setSampleRate(format.sampleRate);
    qformat.setChannelCount(format.channels);
    qformat.setSampleFormat(QAudioFormat::Float);
    // The device must take float at exactly the requested rate and channel count; no other format
    // is tried.
    if (format.sampleRate <= 0 || format.channels <= 0 || !device.isFormatSupported(qformat)) {
        return core::unexpected(AudioError{AudioError::Kind::deviceOpenFailed,
                                           "the output \"" + device.description().toStdString() +
                                               "\" does not take " + std::to_string(format.sampleRate) + " Hz, " +
                                               std::to_string(format.channels) + " channels"});
    }
    format_ = format;
    AudioThread::runBlocking([&] {
        feed_ = new Feed(format.channels, std::move(render), std::move(drained));
        sink_ = new QAudioSink(device, qformat);
        // About 100 ms held by the server: pauses, seeks and fades answer quickly.
        sink_->setBufferSize(qformat.bytesForDuration(100000));
        drainTimer_ = new QTimer;
        drainTimer_->setInterval(20);
        QObject::connect(drainTimer_, &QTimer::timeout, [this] { checkDrained(); });
        // drainTimer_ is the context object, so the connection ends with the timer. The handler
        // ignores clean stops, underruns and stops after started_ was cleared. An unexpected error
        // stop reports once, since the handler clears started_.
        QObject::connect(sink_, &QAudioSink::stateChanged, drainTimer_, [this](QAudio::State state) {
            const QAudio::Error error = sink_->error();
            if (state != QAudio::StoppedState || !started_ || error == QAudio::NoError || error == QAudio::UnderrunError) return;
            started_ = false;
            drainTimer_->stop();
            if (onFailure_) {
                onFailure_(AudioError{AudioError::Kind::deviceOpenFailed,
                                      "the audio output failed (Qt audio error " + std::to_string(error) + ")"});
            }
        });
    });
    return {};
}

void QtPcmSink::setOnFailure(Failed onFailure) {
    AudioThread::runBlocking([&] { onFailure_ = std::move(onFailure); });
}

// Drained means the sink is idle, or that playback is within 5 ms of what was written. For
// example, 24000 frames at 48000 Hz are 0.5 s, so 495000 processed µs or more counts.
void QtPcmSink::checkDrained() {
    if (!feed_ || !feed_->ended()) return;
    const double played = static_cast<double>(sink_->processedUSecs()) / 1e6;
    const double written = static_cast<double>(feed_->framesWritten()) / format_.sampleRate;
    if (sink_->state() == QAudio::IdleState || played >= written - 0.005) {
        drainTimer_->stop();
        feed_->sendDrained();
    }
}

core::Expected<void, AudioError> QtPcmSink::start() {
    if (!sink_) return core::unexpected(AudioError{AudioError::Kind::deviceOpenFailed, "the output is not open"});
    QAudio::Error error = QAudio::NoError;
    AudioThread::runBlocking([&] {
        // A stream that has ended cannot resume. Stopping here sends control to the fresh-start
        // branch below, which resets the Feed.
        if (started_ && feed_->ended()) {
            // The last stream played out: begin a new one.
            sink_->stop();
            started_ = false;
        }
        // A paused stream resumes at its position. A stream already playing is left as it is, and
        // only its error is checked.
        if (started_ && suspended_) {
            sink_->resume();
            suspended_ = false;
        } else if (!started_) {
            feed_->restart();
            sink_->start(feed_);
            started_ = true;
            suspended_ = false;
        }
        error = sink_->error();
        // In pull mode an underrun only means render was slow, so it counts as success.
        if (error != QAudio::NoError && error != QAudio::UnderrunError) {
            sink_->stop();
            started_ = false;
        } else {
            error = QAudio::NoError;
            // The timer is restarted on every successful start, because stop and failure both stop
            // it.
            drainTimer_->start();
        }
    });
    if (error != QAudio::NoError) {
        return core::unexpected(AudioError{AudioError::Kind::deviceOpenFailed,
                                           "the audio output could not be opened (Qt audio error " +
                                               std::to_string(error) + ")"});
    }
    return {};
}

void QtPcmSink::pause() {
    if (!sink_) return;
    AudioThread::runBlocking([this] {
        // Pausing works only while playing; a repeated pause does nothing. The drain timer keeps
        // running, but checkDrained acts only once the feed has ended.
        if (started_ && !suspended_) {
            sink_->suspend();
            suspended_ = true;
        }
    });
}

void QtPcmSink::stop() {
    if (!sink_) return;
    AudioThread::runBlocking([this] {
        drainTimer_->stop();
        sink_->stop();
        // Clearing started_ makes the next start begin a new stream rather than resume. It also
        // keeps the stateChanged handler from reporting this stop as a failure.
        started_ = false;
        suspended_ = false;
    });
}

double QtPcmSink::bufferedSeconds() const {
    if (!sink_) return 0;
    double seconds = 0;
    AudioThread::runBlocking([&] {
        if (!started_) return;
        // Bytes held equal buffer size minus free bytes. With 38400 bytes of buffer and 19200 free
        // at 48000 Hz stereo float, that is 19200 / 384000 = 0.05 s.
        const qsizetype held = sink_->bufferSize() - sink_->bytesFree();
        const int bytesPerSecond = format_.sampleRate * format_.channels * static_cast<int>(sizeof(float));
        if (held > 0 && bytesPerSecond > 0) seconds = static_cast<double>(held) / bytesPerSecond;
    });
    return seconds;
}

}  // namespace platform::audio
