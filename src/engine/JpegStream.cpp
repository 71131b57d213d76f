/*
 * Streams a JPEG through decoding, stamping and re-encoding without ever holding the whole
 * picture. startDecoding reads the header and picks grey or RGB output, and startEncoding gives a
 * compressor that size and colour space. Then a second thread runs decodeRows while the calling
 * thread runs encodeRows, and the two pass a fixed set of strips through StripQueue. Each libjpeg
 * stage sets its own jump point, because a jump can only land in a function still on the stack.
 * The created and failed flags in Decoder and Encoder decide cleanup and the outcome after the
 * join, and the CheckedFile is committed only on Saved.
 */
#include "JpegStream.h"

#include "JpegErrors.h"
#include "StdioFile.h"

#include "CheckedFile.h"

#include <IL/il.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace markwell {

namespace {

// Applies the same test that readJpegSourceFacts uses to fill in components, so probe and the real
// decode agree; 12-bit, CMYK and YCCK files are refused here.
bool acceptable(const jpeg_decompress_struct &info)
{
    return info.data_precision == 8 && ((info.jpeg_color_space == JCS_YCbCr && info.num_components == 3) ||
                                        (info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1));
}

// Rows travel from the decoding thread to the encoding one in strips. Strips go round:
// free ones to the decoder, full ones to the encoder, and back.
constexpr int StripRows = 16;
// For an RGB picture 4000 pixels wide, one strip holds 4000 × 3 × 16 = 192000 bytes, so the four
// strips hold 768000 bytes whatever the picture's height.
constexpr int StripCount = 4;

// The entries of rows point into samples, so samples must not be resized once rows is filled.
// firstRow is the picture row of rows[0].
struct Strip
{
    std::vector<JSAMPLE> samples;
    std::vector<JSAMPROW> rows;
    int firstRow = 0;
    int rowCount = 0;
};

// One mutex and one condition variable serve both directions, so every put and every flag change
// notifies all waiters: the decoder waiting for a free strip and the encoder waiting for a full
// one share the same variable.
class StripQueue
{
public:
    // The next free strip, or nothing once the encoder has given up.
    Strip *takeFree()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A stopped encoder wins even when free strips remain, so the decoder stops reading at
        // once instead of filling strips nobody will write.
        m_changed.wait(lock, [this] { return !m_free.empty() || m_encoderStopped; });
        if (m_encoderStopped)
            return nullptr;
        Strip *strip = m_free.front();
        m_free.pop_front();
        return strip;
    }
    void putFull(Strip *strip)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_full.push_back(strip);
        }
        m_changed.notify_all();
    }
    // The next full strip, or nothing once the decoder is done (or failed).
    Strip *takeFull()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_full.empty() || m_decoderDone; });
        // Full strips already queued are still handed out after decoderDone; nothing comes back
        // only once the queue is empty, so no decoded row is dropped.
        if (m_full.empty())
            return nullptr;
        Strip *strip = m_full.front();
        m_full.pop_front();
        return strip;
    }
    void putFree(Strip *strip)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_free.push_back(strip);
        }
        m_changed.notify_all();
    }
    void decoderDone()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_decoderDone = true;
        }
        m_changed.notify_all();
    }
    void encoderStopped()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_encoderStopped = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Strip *> m_free;
    std::deque<Strip *> m_full;
    bool m_decoderDone = false;
    bool m_encoderStopped = false;
};

// created says whether jpeg_destroy_decompress is owed; failed is set only by a jump inside
// decodeRows.
struct Decoder
{
    jpeg_decompress_struct info{};
    JpegErrorManager errors;
    bool created = false;
    bool failed = false;
};

struct Encoder
{
    jpeg_compress_struct info{};
    JpegErrorManager errors;
    bool created = false;
    bool failed = false;
};

// A grey picture stays grey under a grey stamp and becomes colour under a coloured one,
// as it does the general way.
bool startDecoding(Decoder &decoder, std::FILE *source, bool colouredStamp)
{
    // The error manager is installed before jpeg_create_decompress, so an error during creation
    // also lands at the jump point below.
    useJpegErrorManager(reinterpret_cast<jpeg_common_struct *>(&decoder.info), decoder.errors);
    if (setjmp(decoder.errors.jump))
        return false;
    jpeg_create_decompress(&decoder.info);
    decoder.created = true;
    // The header check has refused absurd sizes already; this stops what slips past it.
    decoder.info.mem->max_memory_to_use = 1L << 30;
    jpeg_stdio_src(&decoder.info, source);
    jpeg_read_header(&decoder.info, TRUE);
    if (!acceptable(decoder.info))
        return false;
    // A grey source under a colourless stamp stays one channel; every other accepted source is
    // decoded to RGB.
    const bool grey = decoder.info.jpeg_color_space == JCS_GRAYSCALE && !colouredStamp;
    decoder.info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&decoder.info);
    return true;
}

bool startEncoding(Encoder &encoder, std::FILE *destination, const Decoder &decoder, const JpegEncoding &encoding)
{
    useJpegErrorManager(reinterpret_cast<jpeg_common_struct *>(&encoder.info), encoder.errors);
    if (setjmp(encoder.errors.jump))
        return false;
    jpeg_create_compress(&encoder.info);
    encoder.created = true;
    jpeg_stdio_dest(&encoder.info, destination);
    // The encoder takes the decoder's output size, component count and colour space, so strip rows
    // pass from one to the other unchanged.
    encoder.info.image_width = decoder.info.output_width;
    encoder.info.image_height = decoder.info.output_height;
    encoder.info.input_components = decoder.info.output_components;
    encoder.info.in_color_space = decoder.info.out_color_space;
    startJpegCompression(encoder.info, encoding);
    return true;
}

// The decoding thread: fills free strips with rows and hands them on.
void decodeRows(Decoder &decoder, StripQueue &queue)
{
    // This thread needs its own jump point, because the one set in startDecoding belongs to a
    // function that has returned. Calling decoderDone on failure lets the encoder drain what is
    // queued and then stop.
    if (setjmp(decoder.errors.jump)) {
        decoder.failed = true;
        queue.decoderDone();
        return;
    }
    jpeg_decompress_struct &info = decoder.info;
    while (info.output_scanline < info.output_height) {
        Strip *strip = queue.takeFree();
        if (strip == nullptr)
            break;
        strip->firstRow = int(info.output_scanline);
        strip->rowCount = 0;
        // jpeg_read_scanlines may return fewer rows than asked for, so it loops until the strip is
        // full or the picture ends. With a height of 100 the strips hold 16 rows six times, then
        // 4.
        while (strip->rowCount < StripRows && info.output_scanline < info.output_height)
            strip->rowCount += int(jpeg_read_scanlines(&info, strip->rows.data() + strip->rowCount,
                                                       JDIMENSION(StripRows - strip->rowCount)));
        queue.putFull(strip);
    }
    queue.decoderDone();
}

// The encoding side: stamps the rows of each full strip and writes them.
void encodeRows(Encoder &encoder, StripQueue &queue, const StampLayout &layout, int format)
{
    // On an error, encoderStopped wakes a decoder blocked in takeFree so that it can end and be
    // joined.
    if (setjmp(encoder.errors.jump)) {
        encoder.failed = true;
        queue.encoderStopped();
        return;
    }
    const int width = int(encoder.info.image_width);
    while (Strip *strip = queue.takeFull()) {
        for (int i = 0; i < strip->rowCount; ++i)
            layout.blendRow(strip->rows[std::size_t(i)], 0, width, format, strip->firstRow + i);
        jpeg_write_scanlines(&encoder.info, strip->rows.data(), JDIMENSION(strip->rowCount));
        // A strip returns to the free list only after jpeg_write_scanlines has taken its rows, so
        // the decoder never overwrites rows still being encoded.
        queue.putFree(strip);
    }
}

// These two get their own jump points for the same reason: the earlier ones belong to functions
// that have returned.
bool finishDecoding(Decoder &decoder)
{
    if (setjmp(decoder.errors.jump))
        return false;
    jpeg_finish_decompress(&decoder.info);
    return true;
}

bool finishEncoding(Encoder &encoder)
{
    if (setjmp(encoder.errors.jump))
        return false;
    jpeg_finish_compress(&encoder.info);
    return true;
}

} // namespace

// The suffix is compared in lower case, so "photo.JPG" counts as a JPEG and a name with no suffix
// does not.
bool JpegStream::writesJpeg(const QString &destination)
{
    const QString suffix = QFileInfo(destination).suffix().toLower();
    return suffix == u"jpg" || suffix == u"jpeg" || suffix == u"jpe";
}

std::optional<QSize> JpegStream::probe(const QString &source)
{
    // The streamed way takes exactly the JPEGs whose make-up a result can follow.
    const std::optional<JpegSourceFacts> facts = readJpegSourceFacts(source);
    // components is 0 for a JPEG whose make-up is not described (CMYK, 12 bits), and such a file
    // goes the general way.
    if (!facts || facts->components == 0)
        return std::nullopt;
    return facts->size;
}

JpegStream::Outcome JpegStream::stampAndSave(const QString &source, const StampLayout &layout,
                                             const JpegEncoding &encoding, const QString &destination, QString *reason,
                                             const QString &temporary, std::unique_ptr<CheckedFile> *deferredCommit)
{
    const StdioFile input = openStdioFile(source, "rb");
    if (!input)
        return Outcome::NotLoaded;
    const auto notSaved = [reason](const QString &why) {
        if (reason != nullptr)
            *reason = why;
        return Outcome::NotSaved;
    };
    // Held in a unique_ptr so that it can be handed over through deferredCommit; otherwise it is
    // destroyed on return.
    auto checked = std::make_unique<CheckedFile>(destination, temporary);
    CheckedFile &output = *checked;
    if (!output.open())
        return notSaved(output.errorString());

    Decoder decoder;
    Encoder encoder;
    Outcome outcome = Outcome::Saved;

    // Each stage runs only while outcome is still Saved, so a failed start skips straight to
    // cleanup.
    if (!startDecoding(decoder, input.get(), layout.stamp().hasColour))
        outcome = Outcome::NotLoaded;
    if (outcome == Outcome::Saved && !startEncoding(encoder, output.stream(), decoder, encoding))
        outcome = Outcome::NotSaved;
    if (outcome == Outcome::Saved) {
        const int format = decoder.info.out_color_space == JCS_RGB ? IL_RGB : IL_LUMINANCE;
        const std::size_t rowBytes =
            std::size_t(decoder.info.output_width) * std::size_t(decoder.info.output_components);
        // The vector is sized once and never resized, so the Strip pointers given to the queue
        // stay valid.
        std::vector<Strip> strips(StripCount);
        StripQueue queue;
        for (Strip &strip : strips) {
            strip.samples.resize(rowBytes * StripRows);
            for (int i = 0; i < StripRows; ++i)
                strip.rows.push_back(strip.samples.data() + std::size_t(i) * rowBytes);
            queue.putFree(&strip);
        }
        // The thread captures decoder, queue and strips by reference; the join below must come
        // before any of them leaves scope.
        std::thread decoding([&] { decodeRows(decoder, queue); });
        encodeRows(encoder, queue, layout, format);
        decoding.join();

        // A decoder failure or warning counts first, so a damaged source reads as NotLoaded even
        // if the encoder also stopped. Finishing the decompressor can raise new warnings, which is
        // why warned is checked again after it.
        if (decoder.failed || decoder.errors.warned)
            outcome = Outcome::NotLoaded;
        else if (encoder.failed)
            outcome = Outcome::NotSaved;
        else if (decoder.info.output_scanline < decoder.info.output_height || !finishDecoding(decoder) ||
                 decoder.errors.warned)
            outcome = Outcome::NotLoaded;
        else if (!finishEncoding(encoder))
            outcome = Outcome::NotSaved;
    }

    // A failed write is told by the system's reason for it; libjpeg's own message
    // covers the rest.
    QString encoderMessage;
    // The message is formatted before the destroy calls below, while the compressor's error state
    // still exists.
    if (outcome == Outcome::NotSaved && encoder.created) {
        char text[JMSG_LENGTH_MAX];
        encoder.errors.base.format_message(reinterpret_cast<j_common_ptr>(&encoder.info), text);
        encoderMessage = QString::fromLocal8Bit(text);
    }
    if (decoder.created)
        jpeg_destroy_decompress(&decoder.info);
    if (encoder.created)
        jpeg_destroy_compress(&encoder.info);
    if (outcome == Outcome::NotSaved) {
        const QString writeError = output.errorString();
        // The system's reason for a failed write is preferred; libjpeg's message is used only when
        // that is empty.
        return notSaved(writeError.isEmpty() ? encoderMessage : writeError);
    }
    if (outcome != Outcome::Saved)
        return outcome; // the temporary file goes with `output`
    // The finished file is handed over uncommitted, and the caller decides when it replaces the
    // destination.
    if (deferredCommit != nullptr) {
        *deferredCommit = std::move(checked);
        return Outcome::Saved;
    }
    return output.commit() ? Outcome::Saved : notSaved(output.errorString());
}

} // namespace markwell
