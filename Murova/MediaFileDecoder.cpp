/*
 * Decodes the audio stream that av_find_best_stream picks from a media file, using libavformat and
 * libavcodec, into interleaved float samples at the file's own rate and channel count. decode
 * opens the container, finds the stream and its decoder, then reads packets in a loop. Each packet
 * of that stream goes to the decoder, and a drain lambda pulls every ready frame, checks that its
 * rate and channel count match the first frame, and hands it to a FloatConverter that appends
 * packed float samples to the result. After the last packet a null packet flushes the decoder and
 * one more drain collects the frames it held back. Each library object is held by a unique_ptr
 * with a matching free functor, so every early return releases what was allocated.
 */
#include "Murova/MediaFileDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <mutex>

namespace murova::MediaFileDecoder {

using platform::core::unexpected;

namespace {

// Turns a negative library error code into its message text; the buffer starts zeroed, so the
// string ends at the first terminator.
std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Deleters for the library objects; each passes the address of its own copy of the pointer,
// because the free functions take a pointer to the pointer and clear it.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ResamplerFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

// Converts decoded frames of any sample format to packed float at the same rate and layout.
class FloatConverter {
public:
    // Builds the resampler lazily on the first frame, with input and output both at that frame's
    // layout and rate, so it changes only the sample format to packed float. Later frames reuse
    // it, which is why decode rejects frames whose rate or channel count differ from the first.
    platform::core::Expected<void, std::string> append(const AVFrame& frame, std::vector<float>& out) {
        if (!converter_) {
            SwrContext* context = nullptr;
            AVChannelLayout layout{};
            // The layout is copied into a local so it can serve as both input and output layout,
            // and it is released right after swr_alloc_set_opts2 has used it.
            if (const int copied = av_channel_layout_copy(&layout, &frame.ch_layout); copied < 0)
                return unexpected("Cannot convert the decoded samples: " + errorText(copied));
            const int made = swr_alloc_set_opts2(&context, &layout, AV_SAMPLE_FMT_FLT, frame.sample_rate, &layout,
                                                 static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
            av_channel_layout_uninit(&layout);
            if (made < 0 || !context) return unexpected("Cannot convert the decoded samples: " + errorText(made));
            // The context is owned before swr_init runs, so a failing init still frees it through
            // ResamplerFreer.
            converter_.reset(context);
            if (const int ready = swr_init(context); ready < 0)
                return unexpected("Cannot convert the decoded samples: " + errorText(ready));
            channels_ = frame.ch_layout.nb_channels;
        }
        // A frame without samples adds nothing, though the converter above is still built from it.
        if (frame.nb_samples <= 0) return {};
        const std::size_t start = out.size();
        // Grows the output by frames × channels floats up front and converts straight into that
        // tail; e.g. 1024 samples of 2 channels append 2048 floats.
        out.resize(start + static_cast<std::size_t>(frame.nb_samples) * static_cast<std::size_t>(channels_));
        auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
        const int converted = swr_convert(converter_.get(), &target, frame.nb_samples,
                                          const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
        if (converted < 0) return unexpected("Cannot convert the decoded samples: " + errorText(converted));
        // Trims the tail to the frame count swr_convert reports, so unfilled slots never reach the
        // caller.
        out.resize(start + static_cast<std::size_t>(converted) * static_cast<std::size_t>(channels_));
        return {};
    }

private:
    // Built from the first frame and reused for every later one; freed through swr_free.
    std::unique_ptr<SwrContext, ResamplerFreer> converter_;
    // Channel count of the first frame, used to turn frame counts into float counts.
    int channels_ = 0;
};

}  // namespace

// Returns the decoded audio or a readable error; a file that opens but yields no decodable frame
// also fails.
platform::core::Expected<DecodedAudio, std::string> decode(const std::string& path) {
    // The libraries would write their complaints to standard error; every failure reaches
    // the caller as the error instead.
    static std::once_flag quiet;
    // The log level is process-wide, so it is set once for every caller and thread.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    AVFormatContext* opened = nullptr;
    if (const int code = avformat_open_input(&opened, path.c_str(), nullptr, nullptr); code < 0)
        return unexpected(errorText(code));
    // Ownership starts only after a successful open, so no closer runs on a context the open did
    // not create.
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (const int code = avformat_find_stream_info(format.get(), nullptr); code < 0) return unexpected(errorText(code));

    const AVCodec* codec = nullptr;
    // No related stream or preferred index is given; libavformat picks both the stream and its
    // decoder.
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return unexpected(std::string("The file holds no audio stream that can be decoded"));
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder) return unexpected(std::string("Out of memory"));
    if (const int code = avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar); code < 0)
        return unexpected(errorText(code));
    if (const int code = avcodec_open2(decoder.get(), codec, nullptr); code < 0) return unexpected(errorText(code));

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame) return unexpected(std::string("Out of memory"));

    DecodedAudio audio;
    FloatConverter converter;
    // Takes every frame the decoder has ready; the layout must stay that of the first frame.
    auto drain = [&]() -> platform::core::Expected<void, std::string> {
        for (;;) {
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            // EAGAIN means the decoder needs more input and EOF that a flush is complete; both end
            // this drain without error.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
            if (got < 0) return unexpected(errorText(got));
            // A channelCount of 0 marks that no frame has been seen yet; the first frame fixes the
            // format for the rest.
            if (audio.channelCount == 0) {
                audio.channelCount = frame->ch_layout.nb_channels;
                audio.sampleRate = frame->sample_rate;
            } else if (audio.channelCount != frame->ch_layout.nb_channels || audio.sampleRate != frame->sample_rate) {
                av_frame_unref(frame.get());
                return unexpected(std::string("The audio stream changes its format midway"));
            }
            auto appended = converter.append(*frame, audio.interleaved);
            // Unreferencing after each frame lets avcodec_receive_frame reuse the same AVFrame.
            av_frame_unref(frame.get());
            if (!appended) return appended;
        }
    };
    // A read error ends this loop just as end of file does, so the audio decoded so far is still
    // flushed and returned.
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            // The packet is unreferenced right after sending, since the decoder keeps its own
            // reference to what it needs.
            av_packet_unref(packet.get());
            // A damaged packet is skipped, as players do; the rest of the file still counts.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) return unexpected(errorText(sent));
            // Draining after every packet keeps decoded frames from piling up inside the decoder.
            if (auto drained = drain(); !drained) return unexpected(drained.error());
        } else {
            av_packet_unref(packet.get());
        }
    }
    // A null packet puts the decoder into draining mode so it releases the frames it still holds.
    avcodec_send_packet(decoder.get(), nullptr);
    if (auto drained = drain(); !drained) return unexpected(drained.error());
    // Rate and count were never set because no frame arrived, e.g. an empty stream or one whose
    // every packet was damaged.
    if (audio.channelCount <= 0 || audio.sampleRate <= 0)
        return unexpected(std::string("The file holds no decodable audio"));
    return audio;
}

}  // namespace murova::MediaFileDecoder
