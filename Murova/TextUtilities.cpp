/*
 * Measures how compressible a token list or a text is, as the ratio of its byte size to the size
 * of its raw DEFLATE encoding. Token ids are first written as four little-endian bytes each. Every
 * entry point then hands its bytes to a single compressor per thread, which is reset before each
 * use. A compression failure, an input too large for zlib's 32-bit length, or an empty compressed
 * output is logged at debug level and gives +infinity. The text measure drops special tokens and
 * outer white space before compressing, and the functions in namespace murova forward to those in
 * TextUtilities.
 */
#include "Murova/TextUtilities.h"

#include "Murova/WhisperTokenizer.h"

#include "OstrelCore/Logging.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace murova::TextUtilities {

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// A raw DEFLATE stream (no zlib header or checksum) at level 5, kept per thread and reset
// between uses: the decoding loop measures its running token list at every step.
class Deflater {
public:
    // Window bits of -15 select a raw stream with a 32 KiB window, and memory level 8 is zlib's
    // default. A failed init is kept in status_ and reported by every later call instead of being
    // thrown.
    Deflater() { status_ = deflateInit2(&stream_, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY); }
    ~Deflater() {
        if (status_ == Z_OK) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // The compressed size, or nothing with the reason in `error`.
    std::optional<std::size_t> compressedSize(const unsigned char* data, std::size_t size, std::string& error) {
        if (status_ != Z_OK) {
            error = "deflateInit2 failed (" + std::to_string(status_) + ")";
            return std::nullopt;
        }
        deflateReset(&stream_);
        // deflateBound gives the worst-case output for size bytes, so one deflate call with
        // Z_FINISH can finish the stream; the 16 extra bytes are headroom. The vector keeps its
        // capacity between calls.
        buffer_.resize(deflateBound(&stream_, static_cast<uLong>(size)) + 16);
        stream_.next_in = const_cast<unsigned char*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        stream_.next_out = buffer_.data();
        stream_.avail_out = static_cast<uInt>(buffer_.size());
        int status = deflate(&stream_, Z_FINISH);
        if (status != Z_STREAM_END) {
            error = stream_.msg ? stream_.msg : "deflate failed (" + std::to_string(status) + ")";
            return std::nullopt;
        }
        // total_out counts from the last deflateReset, so it is this input's compressed size
        // alone.
        return static_cast<std::size_t>(stream_.total_out);
    }

private:
    z_stream stream_{};
    int status_ = Z_OK;
    std::vector<unsigned char> buffer_;
};

std::optional<std::size_t> deflatedSize(const unsigned char* data, std::size_t size, std::string& error) {
    // One compressor per thread, made on first use, so decoders on different threads never share a
    // z_stream.
    thread_local Deflater deflater;
    return deflater.compressedSize(data, size, error);
}

float ratio(const unsigned char* data, std::size_t size) {
    // avail_in is a uInt, so a larger input could not be passed in one call.
    if (size > std::numeric_limits<uInt>::max()) {
        ostrelcore::Logging::debug("Compression error: input too large");
        return infinity;
    }
    std::string error;
    auto compressed = deflatedSize(data, size, error);
    if (!compressed || *compressed == 0) {
        ostrelcore::Logging::debug("Compression error: " + (error.empty() ? std::string("empty output") : error));
        return infinity;
    }
    // E.g. 400 bytes that compress to 40 give 10.0; a higher ratio means more repetition.
    return static_cast<float>(size) / static_cast<float>(*compressed);
}

std::vector<unsigned char> littleEndianBytes(std::span<const std::int32_t> ids) {
    std::vector<unsigned char> bytes(ids.size() * 4);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The cast to uint32 keeps the two's-complement bits, so 258 is written 02 01 00 00 and -1
        // is written FF FF FF FF.
        auto v = static_cast<std::uint32_t>(ids[i]);
        bytes[4 * i] = static_cast<unsigned char>(v);
        bytes[4 * i + 1] = static_cast<unsigned char>(v >> 8);
        bytes[4 * i + 2] = static_cast<unsigned char>(v >> 16);
        bytes[4 * i + 3] = static_cast<unsigned char>(v >> 24);
    }
    return bytes;
}

}  // namespace

float compressionRatio(std::span<const int> tokens) {
    // The int data is viewed as int32_t, which the assertion ties to int being four bytes.
    static_assert(sizeof(int) == 4);
    auto bytes = littleEndianBytes(std::span<const std::int32_t>(tokens.data(), tokens.size()));
    return ratio(bytes.data(), bytes.size());
}

float compressionRatio(std::span<const std::int64_t> tokens) {
    std::vector<std::int32_t> ids;
    ids.reserve(tokens.size());
    for (std::int64_t id : tokens) {
        // A single id that does not fit in 32 bits stops the whole measure at +infinity; no id is
        // truncated.
        if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max()) {
            ostrelcore::Logging::debug("Compression error: token id " + std::to_string(id) + " out of range");
            return infinity;
        }
        ids.push_back(static_cast<std::int32_t>(id));
    }
    auto bytes = littleEndianBytes(ids);
    return ratio(bytes.data(), bytes.size());
}

float compressionRatio(std::string_view text) {
    if (text.empty()) return infinity;
    return ratio(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

float textCompressionRatio(const WhisperTokenizer& tokenizer, std::span<const int> tokens) {
    std::vector<int> textTokens;
    const int specialBegin = tokenizer.specialTokens().specialTokenBegin;
    for (int token : tokens)
        if (token < specialBegin) textTokens.push_back(token);
    const std::string text = tokenizer.decode(textTokens);
    std::string_view trimmed = text;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!trimmed.empty() && isSpace(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && isSpace(trimmed.back())) trimmed.remove_suffix(1);
    // Only space, tab, newline and carriage return count as white space here. Text that trims to
    // nothing gives 0, unlike the +infinity that compressionRatio gives an empty text.
    return trimmed.empty() ? 0.0f : compressionRatio(trimmed);
}

}  // namespace murova::TextUtilities

namespace murova {

// Plain forwards, so callers in namespace murova reach the same functions without qualification.
float compressionRatio(std::span<const int> tokens) { return TextUtilities::compressionRatio(tokens); }
float compressionRatio(std::span<const std::int64_t> tokens) { return TextUtilities::compressionRatio(tokens); }
float compressionRatio(std::string_view text) { return TextUtilities::compressionRatio(text); }

}  // namespace murova
