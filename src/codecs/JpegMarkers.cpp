#include "JpegMarkers.h"

namespace markwell {

namespace {

// A segment's length field counts itself, so a payload holds at most 65533 bytes.
constexpr qsizetype maxPayload = 65533;
constexpr int app1 = 0xE1;
constexpr int app2 = 0xE2;
constexpr int app13 = 0xED;

QByteArray bigEndian(quint32 value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[bytes - 1 - i] = char((value >> (8 * i)) & 0xff);
    return out;
}

void addIfFits(std::vector<JpegMarker> &markers, int code, const QByteArray &header, const QByteArray &data)
{
    // Readers take EXIF, XMP and IPTC from a single segment each; a part larger than
    // one segment cannot be split for them and is left out.
    if (data.size() > maxPayload - header.size())
        return;
    markers.push_back({code, header + data});
}

void addIccChunks(std::vector<JpegMarker> &markers, const QByteArray &profile)
{
    static const QByteArray signature("ICC_PROFILE\0", 12);
    // The signature and two bytes for the chunk's number and the count of chunks.
    constexpr qsizetype chunkBytes = maxPayload - 14;
    constexpr qsizetype maxChunks = 255;
    const qsizetype count = (profile.size() + chunkBytes - 1) / chunkBytes;
    if (count > maxChunks)
        return;
    for (qsizetype index = 0; index < count; ++index) {
        QByteArray payload = signature;
        payload += char(index + 1);
        payload += char(count);
        payload += profile.mid(index * chunkBytes, chunkBytes);
        markers.push_back({app2, payload});
    }
}

// IPTC records travel in a Photoshop image resource 0x0404 with an empty name, its data
// padded to an even length.
QByteArray iptcResource(const QByteArray &iptc)
{
    QByteArray resource("8BIM\x04\x04\0\0", 8);
    resource += bigEndian(quint32(iptc.size()), 4);
    resource += iptc;
    if (iptc.size() % 2 != 0)
        resource += '\0';
    return resource;
}

} // namespace

std::vector<JpegMarker> jpegMetadataMarkers(const EmbeddedMetadata &metadata)
{
    std::vector<JpegMarker> markers;
    if (!metadata.exif.isEmpty())
        addIfFits(markers, app1, QByteArray("Exif\0\0", 6), metadata.exif);
    if (!metadata.xmp.isEmpty())
        addIfFits(markers, app1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29), metadata.xmp);
    if (!metadata.iptc.isEmpty() && metadata.iptc.size() < maxPayload)
        addIfFits(markers, app13, QByteArray("Photoshop 3.0\0", 14), iptcResource(metadata.iptc));
    if (!metadata.iccProfile.isEmpty())
        addIccChunks(markers, metadata.iccProfile);
    return markers;
}

} // namespace markwell
