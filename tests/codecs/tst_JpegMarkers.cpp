// The metadata segments of a JPEG result: each part in its own kind of segment, in order,
// taken back intact by a JPEG reader, and a part too large for its segment left out.

#include "CodecFixtures.h"
#include "JpegMarkers.h"

#include <QTest>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

using namespace markwell;
using namespace markwell::test;

namespace {

// Holds libjpeg's error manager as its first member, so the pointer libjpeg keeps in info->err can
// be cast back to the whole struct to reach the jump buffer.
struct JpegFailure
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error exit, which would end the process, with a jump back to the
// setjmp in compress or decompress; this handler must not return to libjpeg.
void onJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure *>(info->err)->jump, 1);
}

// setjmp sits in this function rather than in jpegWith, so a libjpeg error returns false from here
// and jpegWith can still destroy the object and free the buffer.
bool compress(jpeg_compress_struct *info, const std::vector<JpegMarker> &markers)
{
    auto *failure = reinterpret_cast<JpegFailure *>(info->err);
    if (setjmp(failure->jump))
        return false;
    info->image_width = 8;
    info->image_height = 8;
    info->input_components = 1;
    info->in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(info);
    // No JFIF segment of its own, so the file carries exactly the markers given.
    info->write_JFIF_header = FALSE;
    // libjpeg takes jpeg_write_marker only between jpeg_start_compress and the first
    // jpeg_write_scanlines, so the markers go here, each as its own segment in the order given.
    jpeg_start_compress(info, TRUE);
    for (const JpegMarker &marker : markers)
        jpeg_write_marker(info, marker.code, reinterpret_cast<const JOCTET *>(marker.payload.constData()),
                          unsigned(marker.payload.size()));
    // An 8-by-8 grey image made of the same eight-sample row written eight times; only the markers
    // matter to these tests.
    JSAMPLE row[8] = {0, 32, 64, 96, 128, 160, 192, 224};
    JSAMPROW rows[1] = {row};
    while (info->next_scanline < info->image_height)
        jpeg_write_scanlines(info, rows, 1);
    jpeg_finish_compress(info);
    return true;
}

// A whole JPEG with the markers after its start, as libjpeg writes them.
QByteArray jpegWith(const std::vector<JpegMarker> &markers)
{
    jpeg_compress_struct info{};
    JpegFailure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = onJpegError;
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer itself and reports it through buffer and size; the
    // caller owns it, so it is freed below whether or not compression finished.
    jpeg_mem_dest(&info, &buffer, &size);
    const bool done = compress(&info, markers);
    jpeg_destroy_compress(&info);
    // A failed compression yields an empty array, which tooLargeIsLeftOut checks for.
    QByteArray bytes = done ? QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size)) : QByteArray();
    std::free(buffer);
    return bytes;
}

bool decompress(jpeg_decompress_struct *info, const QByteArray &jpeg, std::vector<JpegMarker> *markers)
{
    auto *failure = reinterpret_cast<JpegFailure *>(info->err);
    if (setjmp(failure->jump))
        return false;
    jpeg_mem_src(info, reinterpret_cast<const unsigned char *>(jpeg.constData()), (unsigned long)jpeg.size());
    // Without jpeg_save_markers, libjpeg skips APPn segments; asking for all sixteen at the
    // largest length keeps every payload whole, including APP1, APP2 and APP13.
    for (int code = JPEG_APP0; code <= JPEG_APP0 + 15; ++code)
        jpeg_save_markers(info, code, 0xffff);
    // The marker list is filled while the header is read, in the order the segments appear in the
    // file.
    jpeg_read_header(info, TRUE);
    for (jpeg_saved_marker_ptr marker = info->marker_list; marker; marker = marker->next)
        markers->push_back(
            {marker->marker, QByteArray(reinterpret_cast<const char *>(marker->data), qsizetype(marker->data_length))});
    return true;
}

std::vector<JpegMarker> markersReadBack(const QByteArray &jpeg)
{
    jpeg_decompress_struct info{};
    JpegFailure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = onJpegError;
    jpeg_create_decompress(&info);
    std::vector<JpegMarker> markers;
    // On a libjpeg error the partial list is dropped, so a broken file reads back as no markers at
    // all.
    if (!decompress(&info, jpeg, &markers))
        markers.clear();
    jpeg_destroy_decompress(&info);
    return markers;
}

// The IPTC length in the resource is four big-endian bytes; for example, 1001 becomes 00 00 03 E9.
QByteArray bigEndian32(quint32 value)
{
    const char bytes[4] = {char(value >> 24), char((value >> 16) & 0xff), char((value >> 8) & 0xff),
                           char(value & 0xff)};
    return QByteArray(bytes, 4);
}

} // namespace

class TestJpegMarkers : public QObject
{
    Q_OBJECT

private slots:
    void everyPartSurvivesAJpeg();
    void largeProfileInChunks_data();
    void largeProfileInChunks();
    void tooLargeIsLeftOut_data();
    void tooLargeIsLeftOut();
    void nothingWithoutMetadata();
};

void TestJpegMarkers::everyPartSurvivesAJpeg()
{
    const EmbeddedMetadata metadata = fullMetadata(3);
    // The IPTC fixture has an odd length, so the trailing zero that pads the resource to an even
    // size is part of what is compared below.
    QVERIFY(metadata.iptc.size() % 2 != 0);
    const std::vector<JpegMarker> read = markersReadBack(jpegWith(jpegMetadataMarkers(metadata)));
    // fullMetadata gives four parts: Exif then XMP in APP1, IPTC in APP13, then the profile in
    // APP2.
    QCOMPARE(read.size(), std::size_t(4));

    QCOMPARE(read[0].code, 0xE1);
    QCOMPARE(read[0].payload, QByteArray("Exif\0\0", 6) + metadata.exif);
    QCOMPARE(read[1].code, 0xE1);
    QCOMPARE(read[1].payload, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + metadata.xmp);
    QCOMPARE(read[2].code, 0xED);
    // The APP13 payload is 22 bytes of signature and resource header, then the big-endian IPTC
    // length, the IPTC bytes and one zero of padding.
    QCOMPARE(read[2].payload, QByteArray("Photoshop 3.0\0"
                                         "8BIM\x04\x04\0\0",
                                         22) +
                                  bigEndian32(quint32(metadata.iptc.size())) + metadata.iptc + '\0');
    QCOMPARE(read[3].code, 0xE2);
    // A profile that fits one segment carries sequence number 1 of a count of 1 after its
    // signature.
    QCOMPARE(read[3].payload, QByteArray("ICC_PROFILE\0\x01\x01", 14) + metadata.iccProfile);
}

void TestJpegMarkers::largeProfileInChunks_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunks");
    // A segment holds 65533 payload bytes, less 12 for the signature and 2 for the sequence number
    // and count, leaving 65519 profile bytes. So 65520 needs two chunks, 150000 / 65519 rounds up
    // to three, and the one-byte count caps a profile at 255 chunks.
    QTest::addRow("one full chunk") << 65519 << 1;
    QTest::addRow("one byte into a second") << 65520 << 2;
    QTest::addRow("three chunks") << 150000 << 3;
    QTest::addRow("the most chunks there can be") << 255 * 65519 << 255;
}

void TestJpegMarkers::largeProfileInChunks()
{
    QFETCH(int, size);
    QFETCH(int, chunks);
    EmbeddedMetadata metadata;
    metadata.iccProfile = iccProfile("RGB ", size);
    const std::vector<JpegMarker> read = markersReadBack(jpegWith(jpegMetadataMarkers(metadata)));
    QCOMPARE(int(read.size()), chunks);

    QByteArray profile;
    for (int index = 0; index < chunks; ++index) {
        const QByteArray &payload = read[std::size_t(index)].payload;
        QCOMPARE(read[std::size_t(index)].code, 0xE2);
        QVERIFY(payload.startsWith(QByteArray("ICC_PROFILE\0", 12)));
        // Sequence numbers count from 1, and every chunk carries the total count.
        QCOMPARE(quint8(payload[12]), quint8(index + 1));
        QCOMPARE(quint8(payload[13]), quint8(chunks));
        // Joining the payloads after their 14-byte headers, in read order, must give back the
        // profile exactly.
        profile += payload.mid(14);
    }
    QCOMPARE(profile, metadata.iccProfile);
}

void TestJpegMarkers::tooLargeIsLeftOut_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("kept");
    // A segment's payload holds 65533 bytes, its signature included.
    QTest::addRow("exif filling its segment") << "exif" << 65533 - 6 << true;
    QTest::addRow("exif a byte over") << "exif" << 65533 - 5 << false;
    QTest::addRow("xmp filling its segment") << "xmp" << 65533 - 29 << true;
    QTest::addRow("xmp a byte over") << "xmp" << 65533 - 28 << false;
    // IPTC carries 26 bytes ahead of its data, plus a zero when its length is odd. So 65506 bytes
    // make 65532 and fit, while 65507 is odd and would need 26 + 65507 + 1 = 65534.
    QTest::addRow("largest iptc") << "iptc" << 65533 - 27 << true;
    QTest::addRow("odd iptc whose padding would not fit") << "iptc" << 65533 - 26 << false;
    // One byte beyond 255 full chunks needs a 256th chunk, which the count byte cannot express.
    QTest::addRow("profile over 255 chunks") << "icc" << 255 * 65519 + 1 << false;
}

void TestJpegMarkers::tooLargeIsLeftOut()
{
    QFETCH(QString, part);
    QFETCH(int, size);
    QFETCH(bool, kept);
    EmbeddedMetadata metadata = fullMetadata(3);
    QByteArray filler(size, 'm');
    if (part == QLatin1String("exif"))
        metadata.exif = filler;
    else if (part == QLatin1String("xmp"))
        metadata.xmp = filler;
    else if (part == QLatin1String("iptc"))
        metadata.iptc = filler;
    else
        metadata.iccProfile = iccProfile("RGB ", size);

    const QByteArray jpeg = jpegWith(jpegMetadataMarkers(metadata));
    // An oversized part is dropped rather than failing the whole file, so the JPEG is still
    // written.
    QVERIFY(!jpeg.isEmpty());
    const std::vector<JpegMarker> read = markersReadBack(jpeg);
    // fullMetadata(3) gives four segments, so dropping the oversized part leaves three.
    QCOMPARE(int(read.size()), kept ? 4 : 3);
    // The other parts are written all the same.
    const bool hasProfile = std::any_of(read.begin(), read.end(), [](const JpegMarker &m) { return m.code == 0xE2; });
    // Only when the profile is the oversized part may APP2 be missing.
    QCOMPARE(hasProfile, part != QLatin1String("icc") || kept);
}

void TestJpegMarkers::nothingWithoutMetadata()
{
    // Orientation alone produces no segment, the same as no metadata at all.
    QVERIFY(jpegMetadataMarkers(EmbeddedMetadata()).empty());
    EmbeddedMetadata orientationOnly;
    orientationOnly.orientation = 6;
    QVERIFY(jpegMetadataMarkers(orientationOnly).empty());
}

QTEST_GUILESS_MAIN(TestJpegMarkers)
#include "tst_JpegMarkers.moc"
