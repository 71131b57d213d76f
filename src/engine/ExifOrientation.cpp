#include "ExifOrientation.h"

#include <QtEndian>

namespace markwell {

namespace {

constexpr quint16 OrientationTag = 0x0112;
constexpr quint16 ShortType = 3;

} // namespace

bool setExifOrientation(QByteArray &exif, int orientation)
{
    if (exif.size() < 8)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(exif.constData());
    const bool little = bytes[0] == 'I' && bytes[1] == 'I';
    if (!little && !(bytes[0] == 'M' && bytes[1] == 'M'))
        return false;
    const auto read16 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint16>(bytes + at) : qFromBigEndian<quint16>(bytes + at);
    };
    const auto read32 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint32>(bytes + at) : qFromBigEndian<quint32>(bytes + at);
    };
    const qsizetype directory = read32(4);
    if (directory < 8 || directory > exif.size() - 2)
        return false;
    const int entries = read16(directory);
    for (int i = 0; i < entries; ++i) {
        const qsizetype entry = directory + 2 + qsizetype(i) * 12;
        if (entry + 12 > exif.size())
            return false;
        if (read16(entry) != OrientationTag)
            continue;
        if (read16(entry + 2) != ShortType || read32(entry + 4) != 1)
            return false;
        uchar *value = reinterpret_cast<uchar *>(exif.data()) + entry + 8;
        if (little)
            qToLittleEndian<quint16>(quint16(orientation), value);
        else
            qToBigEndian<quint16>(quint16(orientation), value);
        return true;
    }
    return false;
}

} // namespace markwell
