/*
 * Captures from a Qt audio input and delivers float buffers to a handler. The constructor picks
 * the default input and its format, and selectDevice swaps both after releasing any open source.
 * prepare builds a Writer and a QAudioSource on the audio thread, and start connects them.
 * QAudioSource then pushes raw bytes into Writer::writeData, which converts each sample with
 * sampleToFloat and calls the handler once bufferFrames frames have gathered. The handler and its
 * mutex sit behind shared pointers held by both this object and the Writer, and setBufferHandler
 * swaps the handler under that mutex.
 */
#include "platform/audio/QtCaptureSource.h"

#include "platform/audio/AudioThread.h"
#include "platform/audio/PulseCaptureSource.h"

#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <cmath>
#include <cstring>
#include <vector>

namespace platform::audio {

namespace {

// Asks for float samples at the device's preferred rate and channel count, and falls back to the
// preferred format when the device refuses float. A null device gives a default QAudioFormat,
// which is not valid, so format() reports nothing usable.
QAudioFormat captureFormatFor(const QAudioDevice& device) {
    if (device.isNull()) return {};
    QAudioFormat preferred = device.preferredFormat();
    QAudioFormat wanted = preferred;
    wanted.setSampleFormat(QAudioFormat::Float);
    return device.isFormatSupported(wanted) ? wanted : preferred;
}

// Scales one sample to about -1..1 by its format's full range: UInt8 128 gives 0 and 255 gives
// about 0.99, and Int16 -32768 gives -1. Unknown formats read as silence. p must point at
// bytesPerSample readable bytes.
float sampleToFloat(const char* p, QAudioFormat::SampleFormat format) {
    switch (format) {
        case QAudioFormat::UInt8:
            return (static_cast<float>(static_cast<unsigned char>(*p)) - 128.0f) / 128.0f;
        case QAudioFormat::Int16: {
            std::int16_t v;
            // memcpy reads the sample without relying on p being aligned.
            std::memcpy(&v, p, sizeof v);
            return static_cast<float>(v) / 32768.0f;
        }
        case QAudioFormat::Int32: {
            std::int32_t v;
            std::memcpy(&v, p, sizeof v);
            // The division runs in double, which holds every 32-bit value exactly, before
            // narrowing to float.
            return static_cast<float>(static_cast<double>(v) / 2147483648.0);
        }
        case QAudioFormat::Float: {
            float v;
            std::memcpy(&v, p, sizeof v);
            return std::isfinite(v) ? v : 0.0f;  // a driver's NaN is silence
        }
        default:
            return 0.0f;
    }
}

}  // namespace

// Receives the raw bytes QAudioSource writes, converts them to float and cuts them into
// buffers of bufferFrames frames.
class QtCaptureSource::Writer : public QIODevice {
public:
    // Opening write-only lets QAudioSource write into the device. The reserve sizes chunk_ for one
    // full buffer of interleaved samples, so filling it does not reallocate.
    Writer(QAudioFormat format, std::shared_ptr<std::mutex> mutex, std::shared_ptr<BufferHandler> handler)
        : format_(format), mutex_(std::move(mutex)), handler_(std::move(handler)) {
        open(QIODevice::WriteOnly);
        chunk_.reserve(bufferFrames * static_cast<std::size_t>(format_.channelCount()));
    }
    // Hands over a partial buffer (at stop).
    void flush() {
        // The frame count passed on is chunk size divided by channels, so a frame cut short at
        // stop is dropped. Clearing pending_ discards the bytes of a sample that never completed.
        if (!chunk_.empty()) deliver();
        pending_.clear();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Bytes may arrive split anywhere, so pending_ carries a partial sample over to the next call.
    // For example, Int16 data with len 5 converts two samples and keeps 1 byte. The method returns
    // len in every case, so Qt sees all bytes taken, including when the format has no sample size
    // and the bytes are ignored.
    qint64 writeData(const char* data, qint64 len) override {
        const int bytesPerSample = format_.bytesPerSample();
        const auto channels = static_cast<std::size_t>(format_.channelCount());
        if (bytesPerSample <= 0 || channels == 0) return len;
        pending_.append(data, static_cast<std::size_t>(len));
        std::size_t whole = pending_.size() / static_cast<std::size_t>(bytesPerSample);
        const char* p = pending_.data();
        for (std::size_t i = 0; i < whole; ++i, p += bytesPerSample) {
            chunk_.push_back(sampleToFloat(p, format_.sampleFormat()));
            // Delivery happens inside the loop as soon as exactly bufferFrames frames are held, so
            // one large write can deliver several buffers.
            if (chunk_.size() == bufferFrames * channels) deliver();
        }
        pending_.erase(0, whole * static_cast<std::size_t>(bytesPerSample));
        return len;
    }

private:
    // Holds the shared mutex so setBufferHandler on another thread cannot swap the handler during
    // the call. An empty handler means the chunk is discarded.
    void deliver() {
        const auto channels = static_cast<std::size_t>(format_.channelCount());
        std::lock_guard lock(*mutex_);
        if (*handler_) (*handler_)(chunk_.data(), chunk_.size() / channels);
        chunk_.clear();
    }
    QAudioFormat format_;
    std::shared_ptr<std::mutex> mutex_;
    std::shared_ptr<BufferHandler> handler_;
    std::string pending_;
    std::vector<float> chunk_;
};

// The sound server's own timing where a PulseAudio server answers; Qt's otherwise.
std::unique_ptr<CaptureSource> makeSystemCaptureSource() {
    // A PulseAudio source that did not connect is destroyed on return, and the Qt source is used
    // instead.
    auto pulse = std::make_unique<PulseCaptureSource>();
    if (pulse->isConnected()) return pulse;
    return std::make_unique<QtCaptureSource>();
}

// format_ is declared after device_, so it is initialised second and captureFormatFor sees the
// chosen device.
QtCaptureSource::QtCaptureSource() : device_(QMediaDevices::defaultAudioInput()), format_(captureFormatFor(device_)) {}

QtCaptureSource::~QtCaptureSource() { release(); }

// The source is stopped and deleted before the writer it writes into. Both are deleted on the
// audio thread, where they live. The early return skips the thread hop when nothing was prepared.
void QtCaptureSource::release() {
    if (!source_ && !writer_) return;
    AudioThread::runBlocking([this] {
        if (source_) {
            source_->stop();
            delete source_;
            source_ = nullptr;
        }
        delete writer_;
        writer_ = nullptr;
    });
}

core::Expected<void, AudioError> QtCaptureSource::selectDevice(const std::string& deviceID) {
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
        if (d.id().toStdString() == deviceID) {
            // Releasing first matters because prepare returns early while source_ is set, which
            // would keep capturing from the old device. An unknown ID leaves the current device
            // and any open source untouched.
            release();
            device_ = d;
            format_ = captureFormatFor(device_);
            return {};
        }
    }
    return core::unexpected(AudioError{AudioError::Kind::noDevice, "no input device \"" + deviceID + "\""});
}

CaptureFormat QtCaptureSource::format() const {
    // Returns a default CaptureFormat when there is no device, no valid format or no audio thread.
    // prepare turns that into noDevice through isUsable.
    if (device_.isNull() || !format_.isValid() || !AudioThread::isAvailable()) return {};
    return CaptureFormat{static_cast<double>(format_.sampleRate()), format_.channelCount()};
}

void QtCaptureSource::setBufferHandler(BufferHandler handler) {
    std::lock_guard lock(*handlerMutex_);
    *handler_ = std::move(handler);
}

core::Expected<void, AudioError> QtCaptureSource::prepare() {
    if (!format().isUsable()) return core::unexpected(AudioError{AudioError::Kind::noDevice, "no input device"});
    // An existing source is kept, so repeated prepare or start calls reuse it.
    if (source_) return {};
    AudioThread::runBlocking([this] {
        writer_ = new Writer(format_, handlerMutex_, handler_);
        source_ = new QAudioSource(device_, format_);
        // About one buffer of latency on the server side.
        source_->setBufferSize(static_cast<qsizetype>(format_.bytesForFrames(static_cast<qint32>(bufferFrames))) * 2);
    });
    return {};
}

core::Expected<void, AudioError> QtCaptureSource::start() {
    // Preparing first lets start be called on its own.
    if (auto prepared = prepare(); !prepared) return prepared;
    QAudio::Error error = QAudio::NoError;
    AudioThread::runBlocking([this, &error] {
        source_->start(writer_);
        error = source_->error();
        // Stopping on error keeps the source from staying half open. source_ stays allocated, so a
        // later start retries with the same objects.
        if (error != QAudio::NoError) source_->stop();
    });
    if (error != QAudio::NoError) {
        return core::unexpected(AudioError{AudioError::Kind::deviceOpenFailed,
                                           "the input \"" + device_.description().toStdString() +
                                               "\" could not be opened (Qt audio error " + std::to_string(error) + ")"});
    }
    return {};
}

void QtCaptureSource::stop() {
    if (!source_) return;
    AudioThread::runBlocking([this] {
        source_->stop();
        // The flush comes after stop so no more writes arrive, and the last partial buffer is
        // handed over. Both steps run on the audio thread, so the flush does not overlap
        // writeData.
        writer_->flush();
    });
}

}  // namespace platform::audio
