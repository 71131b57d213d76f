// Stamping a JPEG "same as the source" changes only the blocks of the units under the stamp: every other block keeps
// its coefficients, stamp after stamp, and what cannot be read or written leaves nothing behind.

#include "JpegLossless.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include <jpeglib.h>

using namespace markwell;

Q_DECLARE_METATYPE(markwell::JpegMarker)
Q_DECLARE_METATYPE(std::vector<markwell::JpegMarker>)

namespace {

// Test sources are built with positional brace lists such as {75, 50, 2, 2, JCS_YCbCr, true}, so
// these fields must keep this order.
struct Kind
{
    int width = 75;
    int height = 50;
    int hSampling = 1; // of the luma; the colour components have 1 x 1
    int vSampling = 1;
    J_COLOR_SPACE stored = JCS_YCbCr;
    bool progressive = false;
    int restartInterval = 0;
    bool arithmetic = false;
};

int inputComponents(J_COLOR_SPACE stored)
{
    // Any stored space other than grey or CMYK is fed in as three components.
    return stored == JCS_GRAYSCALE ? 1 : stored == JCS_CMYK ? 4 : 3;
}

using RowFiller = std::function<void(JSAMPLE *row, int y)>;

// Codes at quality 75, the way the sources here are made and the way the general way would code them again.
QByteArray encodeJpeg(const Kind &kind, const RowFiller &fill)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    const int components = inputComponents(kind.stored);
    info.image_width = JDIMENSION(kind.width);
    info.image_height = JDIMENSION(kind.height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // jpeg_set_colorspace follows the defaults and resets the component sampling factors, so the
    // factors must be set after it. jpeg_simple_progression must come after both, because it
    // builds scans for the components then present.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, kind.stored);
    jpeg_set_quality(&info, 75, TRUE);
    info.comp_info[0].h_samp_factor = kind.hSampling;
    info.comp_info[0].v_samp_factor = kind.vSampling;
    for (int c = 1; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (kind.progressive)
        jpeg_simple_progression(&info);
    info.restart_interval = JDIMENSION(kind.restartInterval);
    info.arith_code = kind.arithmetic ? TRUE : FALSE;
    // Fixing the integer DCT codes both the sources and the general-way reference the same way, so
    // their coefficients can be compared block by block.
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(kind.width) * std::size_t(components));
    // Rows are filled and written one at a time, and the filler receives the index of the next
    // scanline to write.
    while (info.next_scanline < info.image_height) {
        fill(row.data(), int(info.next_scanline));
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    // The memory destination allocates its buffer with malloc. The bytes are copied into the
    // QByteArray before the buffer is freed.
    std::free(data);
    return file;
}

// A photo-like picture: smooth shading with fine noise, so every block has coefficients worth keeping.
QByteArray makeJpeg(const Kind &kind)
{
    const int components = inputComponents(kind.stored);
    // A fixed seed makes every run produce the same file, so rows and comparisons can be
    // reproduced.
    std::uint32_t noise = 12345;
    return encodeJpeg(kind, [&](JSAMPLE *row, int y) {
        for (int x = 0; x < kind.width; ++x) {
            for (int c = 0; c < components; ++c) {
                noise = noise * 1103515245u + 12345u;
                const double shade = 128 + 90 * std::sin(x / (6.0 + c)) * std::cos(y / (5.0 + 2 * c));
                // The top 4 bits of the generator (0 to 15) minus 8 add noise from −8 to 7 on top
                // of the shading. For example, at x = 0 the sine term is 0, so the shade is 128
                // and the sample falls in 120 to 135.
                row[std::size_t(x * components + c)] = JSAMPLE(std::clamp(int(shade) + int(noise >> 28) - 8, 0, 255));
            }
        }
    });
}

// base must be the first member, because libjpeg hands back a pointer to it that jumpOut and
// noteWarning cast to TestErrors.
struct TestErrors
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool warned = false;
};

extern "C" void jumpOut(j_common_ptr info)
{
    // Fatal libjpeg errors jump back to the setjmp in readContentOf or decodeInto instead of
    // ending the process.
    std::longjmp(reinterpret_cast<TestErrors *>(info->err)->jump, 1);
}

extern "C" void noteWarning(j_common_ptr info, int level)
{
    // libjpeg reports warnings, such as corrupt data it works around, at level −1. Noting them
    // lets a damaged file count as unreadable even when decoding finishes.
    if (level < 0)
        reinterpret_cast<TestErrors *>(info->err)->warned = true;
}

struct Component
{
    int hSampling = 0;
    int vSampling = 0;
    int columns = 0;
    int rows = 0;
    std::array<quint16, DCTSIZE2> quantisation{};
    std::vector<JCOEF> blocks; // columns x rows blocks of DCTSIZE2 coefficients
};

// What a JPEG holds besides its entropy coding.
struct JpegContent
{
    int width = 0;
    int height = 0;
    int maxHSampling = 1;
    int maxVSampling = 1;
    bool progressive = false;
    bool arithmetic = false;
    bool jfif = false;
    unsigned restartInterval = 0;
    std::vector<Component> components;
    std::vector<JpegMarker> markers; // APPn and COM, in the file's order
};

bool readContentOf(const QByteArray &file, jpeg_decompress_struct &info, TestErrors &errors, JpegContent &content)
{
    // The setjmp sits before jpeg_create_decompress, so a failure at any stage lands here. The
    // caller destroys the struct on both paths, and content may be partly filled when false comes
    // back.
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(file.constData()),
                 static_cast<unsigned long>(file.size()));
    // Every APPn and COM marker is kept in full (up to 0xffff bytes), so the payloads can be
    // compared byte for byte with what was written.
    for (int code = JPEG_APP0; code <= JPEG_APP0 + 15; ++code)
        jpeg_save_markers(&info, code, 0xffff);
    jpeg_save_markers(&info, JPEG_COM, 0xffff);
    jpeg_read_header(&info, TRUE);
    // Reading coefficients takes the quantised DCT blocks as stored, without an inverse transform,
    // so a comparison here is exact rather than approximate.
    jvirt_barray_ptr *arrays = jpeg_read_coefficients(&info);
    content.width = int(info.image_width);
    content.height = int(info.image_height);
    content.maxHSampling = info.max_h_samp_factor;
    content.maxVSampling = info.max_v_samp_factor;
    content.progressive = info.progressive_mode;
    content.arithmetic = info.arith_code;
    content.jfif = info.saw_JFIF_marker;
    content.restartInterval = info.restart_interval;
    content.components.resize(std::size_t(info.num_components));
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info &source = info.comp_info[c];
        Component &component = content.components[std::size_t(c)];
        component.hSampling = source.h_samp_factor;
        component.vSampling = source.v_samp_factor;
        component.columns = int(source.width_in_blocks);
        component.rows = int(source.height_in_blocks);
        for (int i = 0; i < DCTSIZE2; ++i)
            component.quantisation[std::size_t(i)] = source.quant_table->quantval[i];
        component.blocks.resize(std::size_t(component.columns) * std::size_t(component.rows) * DCTSIZE2);
        // The virtual block arrays are reached one block row at a time. Each row is copied
        // straight to its place in the flat vector, columns × DCTSIZE2 coefficients per row.
        for (int row = 0; row < component.rows; ++row) {
            JBLOCKARRAY blocks = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[c],
                                                              JDIMENSION(row), 1, FALSE);
            std::memcpy(component.blocks.data() + std::size_t(row) * std::size_t(component.columns) * DCTSIZE2,
                        blocks[0], std::size_t(component.columns) * sizeof(JBLOCK));
        }
    }
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next)
        content.markers.push_back(
            {marker->marker, QByteArray(reinterpret_cast<const char *>(marker->data), qsizetype(marker->data_length))});
    // A file that only raised warnings still counts as a failure.
    return !errors.warned;
}

std::optional<JpegContent> readContent(const QByteArray &file)
{
    jpeg_decompress_struct info{};
    TestErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOut;
    errors.base.emit_message = noteWarning;
    JpegContent content;
    const bool read = readContentOf(file, info, errors, content);
    jpeg_destroy_decompress(&info);
    // The struct is destroyed whether reading succeeded or jumped out, and any partial content is
    // dropped.
    return read ? std::optional<JpegContent>(std::move(content)) : std::nullopt;
}

bool decodeInto(const QByteArray &file, jpeg_decompress_struct &info, TestErrors &errors, QImage &picture, bool grey)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(file.constData()),
                 static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // libjpeg converts to grey or packed RGB. These match Format_Grayscale8 and Format_RGB888 byte
    // for byte, so scanlines are written straight into the image.
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    picture = QImage(int(info.output_width), int(info.output_height),
                     grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return !errors.warned;
}

// The picture as stored: grey stays grey.
QImage decode(const QByteArray &file, bool grey)
{
    jpeg_decompress_struct info{};
    TestErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOut;
    errors.base.emit_message = noteWarning;
    QImage picture;
    const bool decoded = decodeInto(file, info, errors, picture, grey);
    jpeg_destroy_decompress(&info);
    // An error or warning gives a null image, which fails the size comparison in the test.
    return decoded ? picture : QImage();
}

struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File fileHolding(const QByteArray &bytes)
{
    // The source goes into a temporary file, rewound so the stamper reads from the first byte. The
    // result is null if no temporary file could be made.
    File file(std::tmpfile());
    if (file) {
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file.get());
        std::rewind(file.get());
    }
    return file;
}

QByteArray contentsOf(std::FILE *file)
{
    // Flushing first makes the bytes the stamper wrote through its own stream visible to this read
    // from the start.
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char buffer[65536];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, qsizetype(read));
    return bytes;
}

struct Stamped
{
    // When either temporary file cannot be made, the result stays NotSaved with empty bytes and no
    // reason.
    LosslessOutcome outcome = LosslessOutcome::NotSaved;
    QByteArray result;
    QString reason;
};

Stamped stampFile(const QByteArray &source, const LosslessStamp &stamp, const std::vector<JpegMarker> &markers = {})
{
    const File input = fileHolding(source);
    const File output(std::tmpfile());
    Stamped stamped;
    if (!input || !output)
        return stamped;
    // The result is read back even when stamping fails, so the tests can check that nothing was
    // left in the output.
    stamped.outcome = stampJpegLosslessly(input.get(), output.get(), stamp, markers, &stamped.reason);
    stamped.result = contentsOf(output.get());
    return stamped;
}

const std::array<std::uint8_t, 3> FillColour = {200, 60, 30};
constexpr std::uint8_t FillGrey = 90;

// Fills what lies in `area`, and notes how it was called.
struct FillingBlender
{
    FillingBlender(const QRect &stampArea, const QSize &size)
        : area(stampArea)
        , picture(size)
    {
    }

    QRect area;
    QSize picture;
    QMap<int, int> callsPerRow;
    bool strayCall = false;

    // The returned blender captures `this`, so this FillingBlender must stay at one address and
    // outlive every call made through it.
    RowBlender blender()
    {
        return [this](std::uint8_t *pixels, int firstColumn, int width, int components, int row) {
            // A call is flagged as stray if the stamp lies wholly outside the picture, the row is
            // outside it, the span leaves the picture, or the span does not reach across the
            // stamp's visible columns from left to right inclusive. In short, each call must cover
            // the whole stamped width of its row.
            const QRect inside = area & QRect(QPoint(0, 0), picture);
            if (inside.isEmpty() || row < 0 || row >= picture.height() || firstColumn < 0 ||
                firstColumn + width > picture.width() || firstColumn > inside.left() ||
                firstColumn + width <= inside.right())
                strayCall = true;
            ++callsPerRow[row];
            // Rows outside the stamp are still counted before returning, so extra calls show up in
            // callsPerRow.
            if (row < area.top() || row > area.bottom())
                return;
            // Only columns both in the span and in the stamp are filled, with indices relative to
            // the span start. For example, firstColumn 8, width 16 and a stamp from 10 to 29 fill
            // x = 10 to 23.
            for (int x = std::max(firstColumn, area.left()); x < firstColumn + width && x <= area.right(); ++x)
                for (int c = 0; c < components; ++c)
                    pixels[(x - firstColumn) * components + c] =
                        components == 1 ? FillGrey : FillColour[std::size_t(c)];
        };
    }
};

// The stamp blended into the whole decoded picture and the whole coded again, with the source's tables.
QByteArray stampedTheGeneralWay(const QByteArray &source, const JpegContent &content, const RowBlender &blend)
{
    const bool grey = content.components.size() == 1;
    QImage pixels = decode(source, grey);
    const int components = grey ? 1 : 3;
    for (int y = 0; y < pixels.height(); ++y)
        blend(pixels.scanLine(y), 0, pixels.width(), components, y);
    // The re-encoding uses the source's luma sampling and encodeJpeg's quality 75. That equals the
    // source's tables only because every source here was made by encodeJpeg too.
    Kind kind{content.width, content.height, content.components[0].hSampling, content.components[0].vSampling,
              grey ? JCS_GRAYSCALE : JCS_YCbCr};
    return encodeJpeg(kind, [&](JSAMPLE *row, int y) {
        std::memcpy(row, pixels.constScanLine(y), std::size_t(pixels.width()) * std::size_t(components));
    });
}

// Whether a block of `component` belongs to a unit (MCU) that `area`, cut to the picture, touches.
bool inTouchedUnit(const JpegContent &content, const Component &component, int column, int row, const QRect &area)
{
    const int unitWidth = DCTSIZE * content.maxHSampling;
    const int unitHeight = DCTSIZE * content.maxVSampling;
    // The block index divided by the component's sampling gives the unit index, and the unit index
    // times the unit size gives the unit's pixel rectangle. For example, with 4:2:0 units of
    // 16×16, luma block column 3 lies in unit 1 at x = 16, while chroma block column 3 lies in
    // unit 3 at x = 48.
    const QRect unit(column / component.hSampling * unitWidth, row / component.vSampling * unitHeight, unitWidth,
                     unitHeight);
    // The area is cut to the picture first, so a stamp wholly outside touches no unit, and padding
    // blocks past the edge count only when the visible stamp reaches their unit.
    return unit.intersects(area & QRect(0, 0, content.width, content.height));
}

enum class Units { Touched, Untouched };

// The first block of the touched or the untouched units whose coefficients differ, or nothing.
QString differingBlock(const JpegContent &before, const JpegContent &after, const QRect &area, Units units)
{
    // Structural mismatches are reported before any block is compared. An empty string means every
    // compared block matched.
    if (before.components.size() != after.components.size())
        return QStringLiteral("the number of components");
    for (std::size_t c = 0; c < before.components.size(); ++c) {
        const Component &old = before.components[c];
        const Component &now = after.components[c];
        if (old.columns != now.columns || old.rows != now.rows)
            return QStringLiteral("the block count of component %1").arg(c);
        for (int row = 0; row < old.rows; ++row) {
            for (int column = 0; column < old.columns; ++column) {
                // Skips blocks of the other group, so one call checks either the touched units or
                // the untouched units.
                if (inTouchedUnit(before, old, column, row, area) != (units == Units::Touched))
                    continue;
                const std::size_t first =
                    (std::size_t(row) * std::size_t(old.columns) + std::size_t(column)) * DCTSIZE2;
                if (!std::equal(old.blocks.begin() + qsizetype(first), old.blocks.begin() + qsizetype(first + DCTSIZE2),
                                now.blocks.begin() + qsizetype(first)))
                    return QStringLiteral("component %1, block %2,%3").arg(c).arg(column).arg(row);
            }
        }
    }
    return {};
}

QByteArray withGarbageAfterTheHeader(const QByteArray &jpeg)
{
    const qsizetype scan = jpeg.indexOf("\xff\xda");
    // The segment length after the SOS marker is big-endian and counts its own two bytes.
    // headerEnd is therefore the first byte of entropy-coded data, and everything before it is
    // kept intact.
    const qsizetype headerEnd = scan + 2 + ((uchar(jpeg[scan + 2]) << 8) | uchar(jpeg[scan + 3]));
    QByteArray damaged = jpeg.left(headerEnd);
    QRandomGenerator random(7);
    // Seeded random bytes replace the scan data, keeping the file's length, and the end marker is
    // put back. The header stays valid while the coded data is not.
    while (damaged.size() < jpeg.size() - 2)
        damaged.append(char(random.bounded(256)));
    return damaged + "\xff\xd9";
}

} // namespace

class TestJpegLossless : public QObject
{
    Q_OBJECT

private slots:
    void stampsOnlyTheUnitsUnderTheStamp_data();
    void stampsOnlyTheUnitsUnderTheStamp();
    void damagedSourceIsNotLoaded_data();
    void damagedSourceIsNotLoaded();
    void unsuitableSourceIsLeftAlone_data();
    void unsuitableSourceIsLeftAlone();
    void failingDestinationIsNotSaved();
    void markersFollowTheHeader_data();
    void markersFollowTheHeader();
    void markerThatCannotBeWrittenIsNotSaved_data();
    void markerThatCannotBeWrittenIsNotSaved();
};

// Each source is paired with five areas: partly off the top left, the middle, across the right and
// bottom edges, the whole picture with a margin, and wholly outside. For example, at 75×50 the
// middle area is QRect(28, 20, 19, 11).
void TestJpegLossless::stampsOnlyTheUnitsUnderTheStamp_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QRect>("area");

    struct Source
    {
        const char *name;
        Kind kind;
    };
    const Source sources[] = {
        {"4:4:4 75x50", {75, 50, 1, 1}},
        {"4:2:0 75x50", {75, 50, 2, 2}},
        {"4:2:2 75x50", {75, 50, 2, 1}},
        {"4:4:0 41x35", {41, 35, 1, 2}},
        {"4:2:0 64x48", {64, 48, 2, 2}},
        {"grey 75x50", {75, 50, 1, 1, JCS_GRAYSCALE}},
        {"progressive 4:2:0 75x50", {75, 50, 2, 2, JCS_YCbCr, true}},
        {"progressive grey 64x48", {64, 48, 1, 1, JCS_GRAYSCALE, true}},
        {"restarts 4:2:2 75x50", {75, 50, 2, 1, JCS_YCbCr, false, 2}},
        {"arithmetic 4:2:0 75x50", {75, 50, 2, 2, JCS_YCbCr, false, 0, true}},
        {"1 pixel wide 4:2:0", {1, 37, 2, 2}},
    };
    for (const Source &source : sources) {
        const QByteArray jpeg = makeJpeg(source.kind);
        const int width = source.kind.width;
        const int height = source.kind.height;
        QTest::addRow("%s, top left corner", source.name) << jpeg << QRect(-5, -5, 20, 14);
        QTest::addRow("%s, middle", source.name) << jpeg << QRect(width / 2 - 9, height / 2 - 5, 19, 11);
        QTest::addRow("%s, across the right and bottom edges", source.name)
            << jpeg << QRect(width - 10, height - 7, 30, 30);
        QTest::addRow("%s, all of it", source.name) << jpeg << QRect(-1, -1, width + 2, height + 2);
        QTest::addRow("%s, outside", source.name) << jpeg << QRect(width + 3, 2, 10, 10);
    }
    // Wide enough to be stamped in several bands.
    QTest::addRow("4:2:0 2000x1500, nearly all of it") << makeJpeg({2000, 1500, 2, 2}) << QRect(5, 3, 1990, 1494);
}

void TestJpegLossless::stampsOnlyTheUnitsUnderTheStamp()
{
    QFETCH(QByteArray, source);
    QFETCH(QRect, area);
    const std::optional<JpegContent> before = readContent(source);
    QVERIFY(before);
    const QSize picture(before->width, before->height);
    const QRect inside = area & QRect(QPoint(0, 0), picture);

    FillingBlender first{area, picture};
    const Stamped once = stampFile(source, {area, first.blender()});
    QCOMPARE(once.outcome, LosslessOutcome::Saved);
    const std::optional<JpegContent> after = readContent(once.result);
    QVERIFY(after);

    QCOMPARE(after->width, before->width);
    QCOMPARE(after->height, before->height);
    // Progression and restart interval must survive, but the result must never be
    // arithmetic-coded, even when the source was.
    QCOMPARE(after->progressive, before->progressive);
    QCOMPARE(after->restartInterval, before->restartInterval);
    QVERIFY(!after->arithmetic);
    for (std::size_t c = 0; c < before->components.size() && c < after->components.size(); ++c) {
        QCOMPARE(after->components[c].hSampling, before->components[c].hSampling);
        QCOMPARE(after->components[c].vSampling, before->components[c].vSampling);
        QCOMPARE(after->components[c].quantisation, before->components[c].quantisation);
    }
    // Blocks of untouched units must keep their coefficients exactly.
    QCOMPARE(differingBlock(*before, *after, area, Units::Untouched), QString());

    QVERIFY(!first.strayCall);
    // Each visible stamp row is blended exactly once. The next loop also rejects repeated calls on
    // any row, so a stamp wholly outside the picture passes only if the blender is never called.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        QCOMPARE(first.callsPerRow.value(y), 1);
    for (auto calls = first.callsPerRow.cbegin(); calls != first.callsPerRow.cend(); ++calls)
        QCOMPARE(calls.value(), 1);

    // The touched units come out as coding the whole stamped picture with the source's tables gives them: the
    // stamp's edges ring as they do in any JPEG, but the surroundings they are decoded with are the real ones.
    FillingBlender general(area, picture);
    const std::optional<JpegContent> reference = readContent(stampedTheGeneralWay(source, *before, general.blender()));
    QVERIFY(reference);
    QCOMPARE(differingBlock(*reference, *after, area, Units::Touched), QString());

    // Units the stamp covers whole decode to its colour: near enough at quality 75, give or take the rounding and
    // what the ringing of a neighbouring unit brings in through the colour upsampling.
    const bool grey = before->components.size() == 1;
    const QImage pixels = decode(once.result, grey);
    QCOMPARE(pixels.size(), picture);
    const int components = grey ? 1 : 3;
    const int unitWidth = DCTSIZE * before->maxHSampling;
    const int unitHeight = DCTSIZE * before->maxVSampling;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uchar *row = pixels.constScanLine(y);
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRect unit = QRect(x / unitWidth * unitWidth, y / unitHeight * unitHeight, unitWidth, unitHeight) &
                               QRect(QPoint(0, 0), picture);
            // Pixels are checked only where their whole unit, cut to the picture, lies under the
            // stamp. Edge units mix old and new content, so they are left out.
            if (!inside.contains(unit))
                continue;
            for (int c = 0; c < components; ++c) {
                const int wanted = grey ? FillGrey : FillColour[std::size_t(c)];
                // 8 is the tolerance for quantisation rounding and for ringing carried in from
                // neighbouring units through colour upsampling.
                if (std::abs(row[x * components + c] - wanted) > 8)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 channel %3 is %4, not near %5")
                                         .arg(x)
                                         .arg(y)
                                         .arg(c)
                                         .arg(row[x * components + c])
                                         .arg(wanted)));
            }
        }
    }

    FillingBlender second{area, picture};
    const Stamped twice = stampFile(once.result, {area, second.blender()});
    QCOMPARE(twice.outcome, LosslessOutcome::Saved);
    const std::optional<JpegContent> again = readContent(twice.result);
    QVERIFY(again);
    // Stamping the result again must leave the untouched units just as the first stamp left them,
    // so the coefficients do not drift from one stamp to the next.
    QCOMPARE(differingBlock(*after, *again, area, Units::Untouched), QString());
}

void TestJpegLossless::damagedSourceIsNotLoaded_data()
{
    QTest::addColumn<QByteArray>("source");

    const QByteArray jpeg = makeJpeg({75, 50, 2, 2});
    const QByteArray progressive = makeJpeg({75, 50, 2, 2, JCS_YCbCr, true});
    QTest::addRow("cut in half") << jpeg.left(jpeg.size() / 2);
    QTest::addRow("progressive, cut in half") << progressive.left(progressive.size() / 2);
    // This case is built from the baseline file, so the first SOS marker ends the only scan
    // header.
    QTest::addRow("garbage after the header") << withGarbageAfterTheHeader(jpeg);
    QTest::addRow("no JPEG") << QByteArray("GIF89a, or anything else that is not a JPEG");
    QTest::addRow("empty") << QByteArray();
}

void TestJpegLossless::damagedSourceIsNotLoaded()
{
    QFETCH(QByteArray, source);
    FillingBlender blender{QRect(10, 10, 20, 20), QSize(75, 50)};
    const Stamped stamped = stampFile(source, {blender.area, blender.blender()});
    // Unreadable input must be reported as NotLoaded, with a reason, and leave the output stream
    // empty.
    QCOMPARE(stamped.outcome, LosslessOutcome::NotLoaded);
    QVERIFY(!stamped.reason.isEmpty());
    QCOMPARE(stamped.result.size(), 0);
}

void TestJpegLossless::unsuitableSourceIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("source");

    // CMYK and RGB-stored sources must be refused before any row is blended, with nothing written.
    QTest::addRow("CMYK") << makeJpeg({40, 30, 1, 1, JCS_CMYK});
    QTest::addRow("RGB colours") << makeJpeg({40, 30, 1, 1, JCS_RGB});
}

void TestJpegLossless::unsuitableSourceIsLeftAlone()
{
    QFETCH(QByteArray, source);
    FillingBlender blender{QRect(10, 10, 20, 20), QSize(40, 30)};
    const Stamped stamped = stampFile(source, {blender.area, blender.blender()});
    QCOMPARE(stamped.outcome, LosslessOutcome::Unsuitable);
    QVERIFY(stamped.reason.startsWith(QStringLiteral("not a JPEG this mode can take")));
    QCOMPARE(stamped.result.size(), 0);
    QVERIFY(blender.callsPerRow.isEmpty());
}

void TestJpegLossless::failingDestinationIsNotSaved()
{
    // Writes to /dev/full fail because the device has no space, which tests how the stamper
    // handles a failing destination.
    const File full(std::fopen("/dev/full", "w+b"));
    if (!full)
        QSKIP("this system has no /dev/full");
    const File input = fileHolding(makeJpeg({75, 50, 2, 2}));
    QVERIFY(input);
    FillingBlender blender{QRect(10, 10, 20, 20), QSize(75, 50)};
    QString reason;
    QCOMPARE(stampJpegLosslessly(input.get(), full.get(), {blender.area, blender.blender()}, {}, &reason),
             LosslessOutcome::NotSaved);
    QVERIFY(!reason.isEmpty());
}

void TestJpegLossless::markersFollowTheHeader_data()
{
    QTest::addColumn<std::vector<JpegMarker>>("markers");
    QTest::addColumn<bool>("jfif");

    const JpegMarker exif{JPEG_APP0 + 1, QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\0", 16)};
    const JpegMarker xmp{JPEG_APP0 + 1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41)};
    const JpegMarker icc{JPEG_APP0 + 2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + QByteArray(300, 'p')};
    const JpegMarker comment{JPEG_COM, QByteArray("stamped")};
    QTest::addRow("Exif, XMP, ICC and a comment") << std::vector<JpegMarker>{exif, xmp, icc, comment} << false;
    QTest::addRow("an ICC profile alone") << std::vector<JpegMarker>{icc} << true;
    QTest::addRow("none") << std::vector<JpegMarker>{} << true;
}

void TestJpegLossless::markersFollowTheHeader()
{
    QFETCH(std::vector<JpegMarker>, markers);
    QFETCH(bool, jfif);
    // The empty blender makes this test about markers only.
    const Stamped stamped = stampFile(makeJpeg({75, 50, 2, 2}), {QRect(10, 10, 20, 20), {}}, markers);
    QCOMPARE(stamped.outcome, LosslessOutcome::Saved);
    const std::optional<JpegContent> content = readContent(stamped.result);
    QVERIFY(content);
    // A JFIF APP0 is expected only when none of the given markers is APP1, as with the ICC-only
    // and empty lists. When it is present, it must come first and be followed by the given markers
    // in their order.
    QCOMPARE(content->jfif, jfif);
    std::vector<JpegMarker> written = content->markers;
    if (jfif) {
        QVERIFY(!written.empty());
        QCOMPARE(written.front().code, JPEG_APP0);
        written.erase(written.begin());
    }
    QCOMPARE(written.size(), markers.size());
    for (std::size_t i = 0; i < markers.size(); ++i) {
        QCOMPARE(written[i].code, markers[i].code);
        QCOMPARE(written[i].payload, markers[i].payload);
    }
}

void TestJpegLossless::markerThatCannotBeWrittenIsNotSaved_data()
{
    QTest::addColumn<JpegMarker>("marker");

    // A segment's 16-bit length includes its own two bytes, so the largest payload is 65533 bytes,
    // one fewer than given here.
    QTest::addRow("longer than a segment") << JpegMarker{JPEG_APP0 + 1, QByteArray(65534, 'x')};
    // A code outside the APPn and COM range must be refused rather than written as a segment.
    QTest::addRow("not an application segment") << JpegMarker{0xc0, QByteArray("frame")};
}

void TestJpegLossless::markerThatCannotBeWrittenIsNotSaved()
{
    QFETCH(JpegMarker, marker);
    const Stamped stamped = stampFile(makeJpeg({75, 50, 2, 2}), {QRect(10, 10, 20, 20), {}}, {marker});
    QCOMPARE(stamped.outcome, LosslessOutcome::NotSaved);
    QVERIFY(!stamped.reason.isEmpty());
    QCOMPARE(stamped.result.size(), 0);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. No QGuiApplication is created, and
// the QImage buffers used here do not require one.
QTEST_GUILESS_MAIN(TestJpegLossless)
#include "tst_JpegLossless.moc"
