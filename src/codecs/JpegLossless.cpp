/*
 * Stamps an 8-bit YCbCr or grey JPEG while keeping every block outside the stamp: the source's DCT
 * coefficients are read whole, and only the units the stamp touches are decoded, blended and coded
 * again with the source's tables and sampling. The work goes in bands: each band's blocks, with a
 * one-unit margin, are wrapped in a small in-memory JPEG and decoded; the blended pixels are coded
 * the same way and read back as blocks, which replace the band's own once the next band is
 * decoded. Every libjpeg object shares one error manager whose fatal errors jump back into the
 * calling method.
 */
#include "JpegLossless.h"

#include "JpegErrors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

namespace markwell {

namespace {

// The coefficients of the whole picture stay in memory while it is stamped. A picture that needs more than this is
// left to the general way, which streams.
constexpr long MemoryLimit = 1L << 30;
// The stamped units are decoded, blended and coded again in bands of about this many bytes of pixels, so a stamp
// as large as the picture never holds the picture's pixels at once.
constexpr std::size_t BandBytes = std::size_t(4) << 20;
// A JPEG made in memory holds one band; this bounds it should the coder misbehave.
constexpr std::size_t MemoryFileLimit = std::size_t(256) << 20;
// Three at most, as only YCbCr and grey sources are taken.
constexpr int MaxComponents = 3;

using ErrorManager = JpegErrorManager;

// A JPEG made in memory. The buffer grows with malloc and realloc because libjpeg's callbacks must not throw.
struct MemoryFile
{
    // The destination manager is the first member, so the callbacks can cast libjpeg's dest
    // pointer back to the whole MemoryFile.
    jpeg_destination_mgr manager{};
    unsigned char *data = nullptr;
    // data holds capacity bytes; size is set only when the coder ends, as the count actually
    // written.
    std::size_t capacity = 0;
    std::size_t size = 0;

    MemoryFile() = default;
    // Not copyable: the buffer is freed once, in the destructor.
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;
    ~MemoryFile() { std::free(data); }
};

// Raises libjpeg's out-of-memory error through error_exit, so the failure reaches the caller's
// jump point like any libjpeg error.
void failForMemory(j_common_ptr info)
{
    info->err->msg_code = JERR_OUT_OF_MEMORY;
    info->err->msg_parm.i[0] = 0;
    info->err->error_exit(info);
}

// Allocates 64 KiB the first time and reuses that buffer for each later JPEG; resetting the size
// makes each file start at the buffer's beginning.
extern "C" void startMemoryFile(j_compress_ptr info)
{
    auto *file = reinterpret_cast<MemoryFile *>(info->dest);
    if (file->data == nullptr) {
        file->data = static_cast<unsigned char *>(std::malloc(std::size_t(64) << 10));
        if (file->data == nullptr) {
            failForMemory(reinterpret_cast<j_common_ptr>(info));
            return;
        }
        file->capacity = std::size_t(64) << 10;
    }
    file->size = 0;
    file->manager.next_output_byte = file->data;
    file->manager.free_in_buffer = file->capacity;
}

// Called when the buffer is full, so the bytes used equal the old capacity; the buffer doubles and
// keeps them. From 64 KiB, twelve doublings reach exactly 256 MiB, the last size allowed.
extern "C" boolean growMemoryFile(j_compress_ptr info)
{
    auto *file = reinterpret_cast<MemoryFile *>(info->dest);
    const std::size_t used = file->capacity;
    const std::size_t capacity = used * 2;
    auto *data =
        capacity <= MemoryFileLimit ? static_cast<unsigned char *>(std::realloc(file->data, capacity)) : nullptr;
    if (data == nullptr) {
        failForMemory(reinterpret_cast<j_common_ptr>(info));
        // error_exit jumps away, so this return only satisfies the callback's type.
        return FALSE;
    }
    file->data = data;
    file->capacity = capacity;
    file->manager.next_output_byte = data + used;
    file->manager.free_in_buffer = capacity - used;
    return TRUE;
}

extern "C" void endMemoryFile(j_compress_ptr info)
{
    auto *file = reinterpret_cast<MemoryFile *>(info->dest);
    // free_in_buffer counts down as libjpeg writes, so the written size is the capacity minus what
    // is left.
    file->size = file->capacity - file->manager.free_in_buffer;
}

// The same MemoryFile serves every in-memory JPEG of one stamping; each is read back with
// jpeg_mem_src right after it is made.
void useMemoryFile(jpeg_compress_struct &info, MemoryFile &file)
{
    file.manager.init_destination = startMemoryFile;
    file.manager.empty_output_buffer = growMemoryFile;
    file.manager.term_destination = endMemoryFile;
    info.dest = &file.manager;
}

// libjpeg's refusals that mean "this library or this mode cannot take it", not "the file is damaged".
bool refusedByTheLibrary(int code)
{
    switch (code) {
    case JERR_BAD_PRECISION:
    case JERR_NOT_COMPILED:
    case JERR_SOF_UNSUPPORTED:
    case JERR_ARITH_NOTIMPL:
    case JERR_FRACT_SAMPLE_NOTIMPL:
    case JERR_CCIR601_NOTIMPL:
    case JERR_MISMATCHED_QUANT_TABLE:
    // Memory refusals belong here, so a picture too large for MemoryLimit goes the general way
    // instead of counting as unreadable.
    case JERR_NO_BACKING_STORE:
    case JERR_OUT_OF_MEMORY:
        return true;
    default:
        return false;
    }
}

bool writableMarker(const JpegMarker &marker)
{
    // Only APPn and COM segments are written, and the 16-bit length field counts its own 2 bytes,
    // leaving 65533 bytes for the payload.
    const bool application = marker.code >= JPEG_APP0 && marker.code <= JPEG_APP0 + 15;
    return (application || marker.code == JPEG_COM) && marker.payload.size() <= 65533;
}

// An Exif segment and a JFIF one are not meant to share a file, and a JFIF segment of the caller's replaces ours.
bool markersReplaceJfif(const std::vector<JpegMarker> &markers)
{
    return std::any_of(markers.begin(), markers.end(), [](const JpegMarker &marker) {
        return (marker.code == JPEG_APP0 + 1 && marker.payload.startsWith(QByteArray("Exif\0\0", 6))) ||
               (marker.code == JPEG_APP0 && marker.payload.startsWith(QByteArray("JFIF\0", 5)));
    });
}

// For positive values: 17 pixels in units of 8 give 3.
int divideRoundingUp(int value, int divisor)
{
    return (value + divisor - 1) / divisor;
}

// Blocks of one band that were coded again, waiting to go into the picture's coefficients.
struct Patch
{
    QRect units; // in pixels; left and top on unit boundaries
    // Blocks across and down for each component, and the coefficients row after row, DCTSIZE2 for
    // each block.
    std::array<int, MaxComponents> columns{};
    std::array<int, MaxComponents> rows{};
    std::array<std::vector<JCOEF>, MaxComponents> coefficients;
    // Set once encodeBand has filled the patch, cleared once placePatch has copied it in.
    bool waiting = false;
};

// Holds one stamping's libjpeg state: the source decompressor whose coefficient arrays are changed
// in place, one helper coder and decoder for the in-memory JPEGs, and the current band's pixels
// and patch. Each method that calls into libjpeg sets its own jump point, and a failure leaves its
// outcome and reason behind for run to return.
class LosslessStamper
{
public:
    LosslessStamper();
    LosslessStamper(const LosslessStamper &) = delete;
    LosslessStamper &operator=(const LosslessStamper &) = delete;
    ~LosslessStamper();

    LosslessOutcome run(std::FILE *source, std::FILE *destination, const LosslessStamp &stamp,
                        const std::vector<JpegMarker> &markers);
    const QString &reason() const { return m_reason; }

private:
    bool readSource(std::FILE *source);
    void createCoder(QSize size);
    bool decodeBand(const QRect &band, const QRect &margin);
    bool encodeBand(const QRect &band);
    bool placePatch();
    bool writeResult(std::FILE *destination, const std::vector<JpegMarker> &markers, bool jfif);

    void destroyHelpers();
    bool fail(LosslessOutcome outcome, const QString &reason);
    bool sourceFailed();
    bool recodingFailed();
    bool misfit();
    QString libraryMessage();

    int blocksAcross(int pixels, int component) const;
    int blocksDown(int pixels, int component) const;
    int firstBlockColumn(const QRect &units, int component) const;
    int firstBlockRow(const QRect &units, int component) const;
    QRect unitsCovering(const QRect &area) const;

    ErrorManager m_errors;
    jpeg_decompress_struct m_source{};
    // The created flags tell the destructor and destroyHelpers which libjpeg objects to destroy,
    // since a jump may leave any of them alive.
    bool m_sourceCreated = false;
    // One coefficient array for each component, owned by m_source's memory pool.
    jvirt_barray_ptr *m_coefficients = nullptr;
    // One coder and one decoder at a time, for the JPEGs made in memory.
    jpeg_compress_struct m_coder{};
    bool m_coderCreated = false;
    jpeg_decompress_struct m_decoder{};
    bool m_decoderCreated = false;
    MemoryFile m_file;

    int m_width = 0;
    int m_height = 0;
    int m_components = 0;
    // A unit (MCU) is 8 pixels times the largest sampling factor, so 16×16 for 4:2:0.
    int m_unitWidth = 8;
    int m_unitHeight = 8;
    // The sampling factors of each component, indexed as comp_info.
    std::array<int, MaxComponents> m_hSampling{};
    std::array<int, MaxComponents> m_vSampling{};

    std::vector<JSAMPLE> m_pixels; // the band's rows, each band.width() * m_components samples
    std::vector<JSAMPLE> m_row;    // one decoded row of the band's surroundings
    Patch m_patch;

    LosslessOutcome m_outcome = LosslessOutcome::Saved;
    QString m_reason;
};

LosslessStamper::LosslessStamper()
{
    // Every libjpeg object of one stamping shares the manager.
    useJpegErrorManager(reinterpret_cast<jpeg_common_struct *>(&m_source), m_errors);
    // The helpers only take the pointer; jpeg_create_compress and jpeg_create_decompress keep an
    // err set before them, so their errors jump and warn through the same manager.
    m_coder.err = &m_errors.base;
    m_decoder.err = &m_errors.base;
}

LosslessStamper::~LosslessStamper()
{
    // Helpers first, then the source, whose pool owns m_coefficients.
    destroyHelpers();
    if (m_sourceCreated)
        jpeg_destroy_decompress(&m_source);
}

// Destroys whichever helper is alive and clears both flags, so a second call does nothing.
void LosslessStamper::destroyHelpers()
{
    if (m_coderCreated)
        jpeg_destroy_compress(&m_coder);
    if (m_decoderCreated)
        jpeg_destroy_decompress(&m_decoder);
    m_coderCreated = false;
    m_decoderCreated = false;
}

// Records the outcome and reason and returns false, so a caller can end with return fail(...).
bool LosslessStamper::fail(LosslessOutcome outcome, const QString &reason)
{
    m_outcome = outcome;
    m_reason = reason;
    return false;
}

QString LosslessStamper::libraryMessage()
{
    // Memory refusals get a plain message; other codes are formatted by libjpeg from msg_code and
    // its parameters, through the source, as every object shares the manager.
    const int code = m_errors.base.msg_code;
    if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY)
        return QStringLiteral("its blocks need more memory than this mode may take");
    char text[JMSG_LENGTH_MAX];
    m_errors.base.format_message(reinterpret_cast<j_common_ptr>(&m_source), text);
    return QString::fromLocal8Bit(text);
}

bool LosslessStamper::sourceFailed()
{
    // A code the library refuses by design makes the JPEG Unsuitable, so it may still go the
    // general way; any other error means the file cannot be read at all.
    if (refusedByTheLibrary(m_errors.base.msg_code))
        return fail(LosslessOutcome::Unsuitable,
                    QStringLiteral("not a JPEG this mode can take: %1").arg(libraryMessage()));
    return fail(LosslessOutcome::NotLoaded, QStringLiteral("not a readable JPEG: %1").arg(libraryMessage()));
}

// The blocks under the stamp are coded by libjpeg the way it codes any picture; what it refuses there is a picture
// the general way may still take.
bool LosslessStamper::recodingFailed()
{
    // The first warning's text is used when one was noted; otherwise the fatal error's message.
    return fail(LosslessOutcome::Unsuitable,
                QStringLiteral("not a JPEG this mode can take: %1")
                    .arg(m_errors.warned ? QString::fromLocal8Bit(m_errors.warning) : libraryMessage()));
}

// libjpeg gave blocks that do not fit the ones they are to replace.
bool LosslessStamper::misfit()
{
    // Helpers are destroyed here because misfit is returned straight from decodeBand and
    // encodeBand, with no jump.
    destroyHelpers();
    return fail(LosslessOutcome::Unsuitable,
                QStringLiteral("not a JPEG this mode can take: its blocks could not be coded again to fit"));
}

int LosslessStamper::blocksAcross(int pixels, int component) const
{
    // With 4:2:0 and 16-pixel units, 100 pixels give ceil(200/16) = 13 luma blocks and
    // ceil(100/16) = 7 chroma blocks.
    return divideRoundingUp(pixels * m_hSampling[std::size_t(component)], m_unitWidth);
}

int LosslessStamper::blocksDown(int pixels, int component) const
{
    return divideRoundingUp(pixels * m_vSampling[std::size_t(component)], m_unitHeight);
}

int LosslessStamper::firstBlockColumn(const QRect &units, int component) const
{
    // The unit index times the sampling factor gives the component's first block, which holds
    // because units start on unit boundaries.
    return units.left() / m_unitWidth * m_hSampling[std::size_t(component)];
}

int LosslessStamper::firstBlockRow(const QRect &units, int component) const
{
    return units.top() / m_unitHeight * m_vSampling[std::size_t(component)];
}

// The whole units (MCUs) that `area` touches, cut at the picture's edges where a unit is partial.
QRect LosslessStamper::unitsCovering(const QRect &area) const
{
    // Clipped to the picture first; an area wholly outside gives an empty rectangle and nothing is
    // recoded. With 16-pixel units on a 100-wide picture, columns 20 to 99 give 16 to 99: the unit
    // at 96 is partial and is cut at 100.
    const QRect inside = area & QRect(0, 0, m_width, m_height);
    if (inside.isEmpty())
        return {};
    const int left = inside.left() / m_unitWidth * m_unitWidth;
    const int top = inside.top() / m_unitHeight * m_unitHeight;
    const int right = std::min(m_width, divideRoundingUp(inside.right() + 1, m_unitWidth) * m_unitWidth);
    const int bottom = std::min(m_height, divideRoundingUp(inside.bottom() + 1, m_unitHeight) * m_unitHeight);
    return QRect(left, top, right - left, bottom - top);
}

bool LosslessStamper::readSource(std::FILE *source)
{
    // The jump point lies in this function so its frame is still live when libjpeg jumps; every
    // libjpeg error below comes back here as sourceFailed.
    if (setjmp(m_errors.jump))
        return sourceFailed();
    jpeg_create_decompress(&m_source);
    m_sourceCreated = true;
    // Caps libjpeg's memory for the coefficient arrays; beyond it libjpeg fails with a memory or
    // backing-store error, which counts as Unsuitable.
    m_source.mem->max_memory_to_use = MemoryLimit;
    jpeg_stdio_src(&m_source, source);
    jpeg_read_header(&m_source, TRUE);
    // The manager notes a warning and goes on, so a warning already in the header marks the file
    // damaged.
    if (m_errors.warned)
        return fail(LosslessOutcome::NotLoaded, QStringLiteral("damaged JPEG: %1").arg(m_errors.warning));

    const bool colour = m_source.jpeg_color_space == JCS_YCbCr && m_source.num_components == 3;
    const bool grey = m_source.jpeg_color_space == JCS_GRAYSCALE && m_source.num_components == 1;
    // Only 8-bit YCbCr with three components or grey with one: the band's pixels are read as RGB
    // or grey and coded back from them.
    if (m_source.data_precision != 8 || (!colour && !grey))
        return fail(LosslessOutcome::Unsuitable,
                    QStringLiteral("not a JPEG this mode can take: only 8-bit YCbCr and grey ones are"));
    m_width = int(m_source.image_width);
    m_height = int(m_source.image_height);
    m_components = m_source.num_components;
    // 4:2:0 has largest factors of 2 and units of 16×16; 4:4:4 has units of 8×8.
    m_unitWidth = DCTSIZE * m_source.max_h_samp_factor;
    m_unitHeight = DCTSIZE * m_source.max_v_samp_factor;
    for (int c = 0; c < m_components; ++c) {
        const jpeg_component_info &component = m_source.comp_info[c];
        // libjpeg enlarges each component by a whole factor only.
        if (m_source.max_h_samp_factor % component.h_samp_factor != 0 ||
            m_source.max_v_samp_factor % component.v_samp_factor != 0)
            return fail(LosslessOutcome::Unsuitable,
                        QStringLiteral("not a JPEG this mode can take: its sampling factors are fractional"));
        m_hSampling[std::size_t(c)] = component.h_samp_factor;
        m_vSampling[std::size_t(c)] = component.v_samp_factor;
    }

    // Reads the whole picture's coefficients into virtual arrays bounded by MemoryLimit; a warning
    // while reading the data counts as damage.
    m_coefficients = jpeg_read_coefficients(&m_source);
    if (m_errors.warned)
        return fail(LosslessOutcome::NotLoaded, QStringLiteral("damaged JPEG: %1").arg(m_errors.warning));
    if (m_coefficients == nullptr)
        return fail(LosslessOutcome::NotLoaded, QStringLiteral("damaged JPEG: no picture data"));
    for (int c = 0; c < m_components; ++c) {
        const jpeg_component_info &component = m_source.comp_info[c];
        // libjpeg's own block counts must equal the ones blocksAcross and blocksDown give, since
        // every block index below rests on them.
        if (int(component.width_in_blocks) != blocksAcross(m_width, c) ||
            int(component.height_in_blocks) != blocksDown(m_height, c))
            return fail(LosslessOutcome::Unsuitable,
                        QStringLiteral("not a JPEG this mode can take: its blocks do not tile the picture"));
    }
    return true;
}

// Creates the coder of a small JPEG in memory with the source's tables and sampling, for
// a piece of the picture of `size`. Called after the caller's jump point.
void LosslessStamper::createCoder(QSize size)
{
    jpeg_create_compress(&m_coder);
    m_coderCreated = true;
    m_coder.mem->max_memory_to_use = MemoryLimit;
    useMemoryFile(m_coder, m_file);
    // Copies the quantisation tables, sampling factors and colour space from the source, so blocks
    // coded here are quantised as the picture's are.
    jpeg_copy_critical_parameters(&m_source, &m_coder);
    m_coder.image_width = JDIMENSION(size.width());
    m_coder.image_height = JDIMENSION(size.height());
    m_coder.write_JFIF_header = FALSE;
    m_coder.optimize_coding = TRUE;
}

// Decodes the pixels of `band` from the source's coefficients. The blocks of `margin`, one unit more on every side
// where the picture goes on, are decoded with it so the colour upsampling at the band's edges sees the same
// neighbours it sees in the whole picture.
bool LosslessStamper::decodeBand(const QRect &band, const QRect &margin)
{
    // On a jump the reason is recorded first, then any helper the failed step left alive is
    // destroyed.
    if (setjmp(m_errors.jump)) {
        recodingFailed();
        destroyHelpers();
        return false;
    }
    createCoder(margin.size());
    // Virtual arrays for the margin's blocks, padded up to whole multiples of each sampling
    // factor; the source's blocks are copied into them row by row.
    jvirt_barray_ptr blocks[MaxComponents] = {};
    for (int c = 0; c < m_components; ++c) {
        const int h = m_hSampling[std::size_t(c)];
        const int v = m_vSampling[std::size_t(c)];
        blocks[c] = m_coder.mem->request_virt_barray(
            reinterpret_cast<j_common_ptr>(&m_coder), JPOOL_IMAGE, TRUE,
            JDIMENSION(divideRoundingUp(blocksAcross(margin.width(), c), h) * h),
            JDIMENSION(divideRoundingUp(blocksDown(margin.height(), c), v) * v), JDIMENSION(v));
    }
    // Called before the arrays are filled because it realizes them; the blocks are only written
    // out by jpeg_finish_compress.
    jpeg_write_coefficients(&m_coder, blocks);
    for (int c = 0; c < m_components; ++c) {
        const int column = firstBlockColumn(margin, c);
        const int firstRow = firstBlockRow(margin, c);
        const int columns = blocksAcross(margin.width(), c);
        for (int row = 0; row < blocksDown(margin.height(), c); ++row) {
            JBLOCKARRAY from = m_source.mem->access_virt_barray(
                reinterpret_cast<j_common_ptr>(&m_source), m_coefficients[c], JDIMENSION(firstRow + row), 1, FALSE);
            JBLOCKARRAY to = m_coder.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&m_coder), blocks[c],
                                                             JDIMENSION(row), 1, TRUE);
            // Each row takes `columns` blocks from the margin's first block column of the source
            // row.
            std::memcpy(to[0], from[0] + column, std::size_t(columns) * sizeof(JBLOCK));
        }
    }
    jpeg_finish_compress(&m_coder);
    jpeg_destroy_compress(&m_coder);
    m_coderCreated = false;

    jpeg_create_decompress(&m_decoder);
    m_decoderCreated = true;
    m_decoder.mem->max_memory_to_use = MemoryLimit;
    jpeg_mem_src(&m_decoder, m_file.data, static_cast<unsigned long>(m_file.size));
    jpeg_read_header(&m_decoder, TRUE);
    // Decoded to RGB or grey with the accurate integer DCT, the method encodeBand codes with.
    m_decoder.out_color_space = m_components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    m_decoder.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&m_decoder);
    // The decoded piece must have the margin's exact size and component count, or the band cannot
    // be cut from it.
    if (int(m_decoder.output_width) != margin.width() || int(m_decoder.output_height) != margin.height() ||
        m_decoder.output_components != m_components)
        return misfit();
    const std::size_t rowBytes = std::size_t(band.width()) * std::size_t(m_components);
    const std::size_t skipped = std::size_t(band.left() - margin.left()) * std::size_t(m_components);
    // Scanlines are read from the margin's top down to the band's last row; rows above the band
    // serve only the upsampling and are dropped, as are the margin's columns beside it. For a band
    // at y = 32 with 16-pixel units, the margin starts at 16 and its first 16 rows are skipped.
    const JDIMENSION end = JDIMENSION(band.bottom() + 1 - margin.top());
    JSAMPROW row = m_row.data();
    while (m_decoder.output_scanline < end) {
        const int y = margin.top() + int(m_decoder.output_scanline);
        jpeg_read_scanlines(&m_decoder, &row, 1);
        if (y >= band.top())
            std::memcpy(m_pixels.data() + std::size_t(y - band.top()) * rowBytes, row + skipped, rowBytes);
    }
    jpeg_destroy_decompress(&m_decoder);
    m_decoderCreated = false;
    // A warning while decoding the piece means libjpeg filled something in, so the stamping is
    // given up as Unsuitable.
    if (m_errors.warned)
        return recodingFailed();
    return true;
}

// Codes the blended band with the source's tables and sampling, and keeps the blocks it gives.
bool LosslessStamper::encodeBand(const QRect &band)
{
    if (setjmp(m_errors.jump)) {
        recodingFailed();
        destroyHelpers();
        return false;
    }
    // The band starts on unit boundaries, so its blocks line up with the picture's; its right and
    // bottom end at a unit edge or the picture's edge.
    createCoder(band.size());
    m_coder.input_components = m_components;
    // Pixels are handed over as RGB or grey; libjpeg converts them to the colour space and
    // sampling createCoder copied from the source.
    m_coder.in_color_space = m_components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    m_coder.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&m_coder, TRUE);
    const std::size_t rowBytes = std::size_t(band.width()) * std::size_t(m_components);
    while (m_coder.next_scanline < m_coder.image_height) {
        JSAMPROW row = m_pixels.data() + std::size_t(m_coder.next_scanline) * rowBytes;
        jpeg_write_scanlines(&m_coder, &row, 1);
    }
    jpeg_finish_compress(&m_coder);
    jpeg_destroy_compress(&m_coder);
    m_coderCreated = false;

    jpeg_create_decompress(&m_decoder);
    m_decoderCreated = true;
    m_decoder.mem->max_memory_to_use = MemoryLimit;
    jpeg_mem_src(&m_decoder, m_file.data, static_cast<unsigned long>(m_file.size));
    jpeg_read_header(&m_decoder, TRUE);
    // Reading the coded band back as coefficients gives the blocks for the picture; their count
    // and sampling must match the patch exactly.
    jvirt_barray_ptr *blocks = jpeg_read_coefficients(&m_decoder);
    if (blocks == nullptr || m_decoder.num_components != m_components)
        return misfit();
    for (int c = 0; c < m_components; ++c) {
        const jpeg_component_info &component = m_decoder.comp_info[c];
        const auto i = std::size_t(c);
        if (int(component.width_in_blocks) != m_patch.columns[i] ||
            int(component.height_in_blocks) != m_patch.rows[i] || component.h_samp_factor != m_hSampling[i] ||
            component.v_samp_factor != m_vSampling[i])
            return misfit();
        const std::size_t rowLength = std::size_t(m_patch.columns[i]) * DCTSIZE2;
        for (int row = 0; row < m_patch.rows[i]; ++row) {
            JBLOCKARRAY from = m_decoder.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&m_decoder), blocks[c],
                                                                 JDIMENSION(row), 1, FALSE);
            // Copied out of the decoder's pool into the patch, so they outlive the decoder.
            std::memcpy(m_patch.coefficients[i].data() + std::size_t(row) * rowLength, from[0],
                        rowLength * sizeof(JCOEF));
        }
    }
    jpeg_destroy_decompress(&m_decoder);
    m_decoderCreated = false;
    if (m_errors.warned)
        return recodingFailed();
    // The patch is left waiting; placePatch puts it in after the next band is decoded from the
    // unchanged coefficients.
    m_patch.units = band;
    m_patch.waiting = true;
    return true;
}

// Puts the waiting band's blocks into the picture. It waits until the next band has been decoded, which reads the
// last unit row of this one as it was.
bool LosslessStamper::placePatch()
{
    if (!m_patch.waiting)
        return true;
    if (setjmp(m_errors.jump))
        return recodingFailed();
    for (int c = 0; c < m_components; ++c) {
        const auto i = std::size_t(c);
        const int column = firstBlockColumn(m_patch.units, c);
        const int firstRow = firstBlockRow(m_patch.units, c);
        const std::size_t rowLength = std::size_t(m_patch.columns[i]) * DCTSIZE2;
        for (int row = 0; row < m_patch.rows[i]; ++row) {
            // Asked for as writable, so the changed rows are the ones the final write reads.
            JBLOCKARRAY to = m_source.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&m_source),
                                                              m_coefficients[c], JDIMENSION(firstRow + row), 1, TRUE);
            std::memcpy(to[0] + column, m_patch.coefficients[i].data() + std::size_t(row) * rowLength,
                        rowLength * sizeof(JCOEF));
        }
    }
    m_patch.waiting = false;
    return true;
}

bool LosslessStamper::writeResult(std::FILE *destination, const std::vector<JpegMarker> &markers, bool jfif)
{
    if (setjmp(m_errors.jump)) {
        // errno is read only when the stream reports an error, so a libjpeg failure is not
        // mistaken for a stale system error.
        const int error = std::ferror(destination) ? errno : 0;
        const QString system = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
        return fail(LosslessOutcome::NotSaved,
                    QStringLiteral("could not write the result: %1").arg(system.isEmpty() ? libraryMessage() : system));
    }
    jpeg_create_compress(&m_coder);
    m_coderCreated = true;
    m_coder.mem->max_memory_to_use = MemoryLimit;
    jpeg_stdio_dest(&m_coder, destination);
    // The source's tables and sampling are copied so the untouched coefficients keep their
    // meaning; arithmetic coding is off and Huffman tables are optimised.
    jpeg_copy_critical_parameters(&m_source, &m_coder);
    m_coder.arith_code = FALSE;
    m_coder.optimize_coding = TRUE;
    // A progressive source is written progressive again, with libjpeg's standard scan script.
    if (m_source.progressive_mode)
        jpeg_simple_progression(&m_coder);
    m_coder.restart_interval = m_source.restart_interval;
    // No JFIF header when the caller's markers carry an Exif segment or a JFIF one of their own.
    m_coder.write_JFIF_header = jfif ? TRUE : FALSE;
    jpeg_write_coefficients(&m_coder, m_coefficients);
    // Markers go in after jpeg_write_coefficients and before finishing, where libjpeg takes them.
    for (const JpegMarker &marker : markers)
        jpeg_write_marker(&m_coder, marker.code, reinterpret_cast<const JOCTET *>(marker.payload.constData()),
                          static_cast<unsigned int>(marker.payload.size()));
    jpeg_finish_compress(&m_coder);
    jpeg_destroy_compress(&m_coder);
    m_coderCreated = false;
    return true;
}

LosslessOutcome LosslessStamper::run(std::FILE *source, std::FILE *destination, const LosslessStamp &stamp,
                                     const std::vector<JpegMarker> &markers)
{
    // Markers are checked before anything is read, so one that cannot be written fails as NotSaved
    // with nothing written to the destination.
    if (!std::all_of(markers.begin(), markers.end(), writableMarker)) {
        fail(LosslessOutcome::NotSaved, QStringLiteral("a metadata segment cannot be written into a JPEG"));
        return m_outcome;
    }
    if (!readSource(source))
        return m_outcome;

    // With no blend function, or a stamp wholly outside the picture, nothing is recoded and the
    // coefficients are written out as read, with the new markers.
    const QRect units = stamp.blend ? unitsCovering(stamp.area) : QRect();
    if (!units.isEmpty()) {
        const std::size_t unitRowBytes =
            std::size_t(units.width()) * std::size_t(m_components) * std::size_t(m_unitHeight);
        // Band height in unit rows from BandBytes: a 1600-pixel-wide colour stamp with 16-pixel
        // units takes 1600×3×16 = 76,800 bytes a unit row, so a band holds 54 unit rows (864
        // pixels); a stamp wider than BandBytes still gets one unit row.
        const int bandUnits = int(std::max<std::size_t>(1, BandBytes / unitRowBytes));
        const int bandHeight = bandUnits * m_unitHeight;
        m_pixels.resize(unitRowBytes * std::size_t(bandUnits));
        // Holds one decoded row of the margin, which is never wider than the picture.
        m_row.resize(std::size_t(m_width) * std::size_t(m_components));
        for (int c = 0; c < m_components; ++c) {
            const auto i = std::size_t(c);
            // Reserved for a full band, the largest patch, so the resizes below stay within it.
            m_patch.coefficients[i].reserve(std::size_t(blocksAcross(units.width(), c)) *
                                            std::size_t(blocksDown(bandHeight, c)) * DCTSIZE2);
        }
        const QRect picture(0, 0, m_width, m_height);
        // Bands go down the stamped units; the last one may be shorter.
        for (int top = units.top(); top <= units.bottom(); top += bandHeight) {
            const QRect band(units.left(), top, units.width(), std::min(bandHeight, units.bottom() + 1 - top));
            // One unit more on each side, clipped at the picture's edges.
            const QRect margin =
                band.adjusted(-m_unitWidth, -m_unitHeight, m_unitWidth, m_unitHeight).intersected(picture);
            // The previous band's patch is placed only after this band's decode, which read that
            // band's last unit row through the margin.
            if (!decodeBand(band, margin) || !placePatch())
                return m_outcome;
            const std::size_t rowBytes = std::size_t(band.width()) * std::size_t(m_components);
            for (int y = 0; y < band.height(); ++y)
                stamp.blend(m_pixels.data() + std::size_t(y) * rowBytes, band.left(), band.width(), m_components,
                            band.top() + y);
            for (int c = 0; c < m_components; ++c) {
                const auto i = std::size_t(c);
                // The patch's block counts are set from this band before encodeBand checks the
                // coded blocks against them.
                m_patch.columns[i] = blocksAcross(band.width(), c);
                m_patch.rows[i] = blocksDown(band.height(), c);
                m_patch.coefficients[i].resize(std::size_t(m_patch.columns[i]) * std::size_t(m_patch.rows[i]) *
                                               DCTSIZE2);
            }
            if (!encodeBand(band))
                return m_outcome;
        }
        // The last band's patch has no following band to wait for.
        if (!placePatch())
            return m_outcome;
    }

    if (!writeResult(destination, markers, !markersReplaceJfif(markers)))
        return m_outcome;
    return LosslessOutcome::Saved;
}

} // namespace

// Runs one stamping and turns an allocation failure into Unsuitable; the reason is written only
// when the outcome is not Saved.
LosslessOutcome stampJpegLosslessly(std::FILE *source, std::FILE *destination, const LosslessStamp &stamp,
                                    const std::vector<JpegMarker> &markers, QString *reason)
{
    LosslessOutcome outcome = LosslessOutcome::Saved;
    QString why;
    try {
        LosslessStamper stamper;
        outcome = stamper.run(source, destination, stamp, markers);
        why = stamper.reason();
    } catch (const std::bad_alloc &) {
        outcome = LosslessOutcome::Unsuitable;
        why = QStringLiteral("not a JPEG this mode can take: not enough memory");
    }
    if (reason != nullptr && outcome != LosslessOutcome::Saved)
        *reason = why;
    return outcome;
}

} // namespace markwell
