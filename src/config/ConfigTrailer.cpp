#include "ConfigTrailer.h"

#include <QtEndian>

namespace markwell {

namespace {

constexpr QByteArrayView TrailerMark("MWEX");
constexpr QByteArrayView JpegQualityFromSourceTag("JQSR");
constexpr qsizetype TagSize = 4;
constexpr qsizetype LengthSize = 4;

void appendRecord(QByteArray &out, QByteArrayView tag, QByteArrayView payload)
{
    out.append(tag);
    char length[LengthSize];
    qToLittleEndian<qint32>(qint32(payload.size()), length);
    out.append(length, LengthSize);
    out.append(payload);
}

} // namespace

QByteArray encodeConfigTrailer(const StampSettings &settings)
{
    QByteArray records;
    if (settings.jpegQualityFromSource)
        appendRecord(records, JpegQualityFromSourceTag, QByteArrayView("\1", 1));
    if (records.isEmpty())
        return {};
    return TrailerMark.toByteArray() + records;
}

bool startsConfigTrailer(QByteArrayView bytes)
{
    return bytes.startsWith(TrailerMark);
}

bool decodeConfigTrailer(QByteArrayView bytes, StampSettings &settings)
{
    if (!startsConfigTrailer(bytes))
        return false;
    StampSettings read = settings;
    qsizetype at = TrailerMark.size();
    while (at < bytes.size()) {
        if (bytes.size() - at < TagSize + LengthSize)
            return false;
        const QByteArrayView tag = bytes.sliced(at, TagSize);
        const qint32 length = qFromLittleEndian<qint32>(bytes.constData() + at + TagSize);
        at += TagSize + LengthSize;
        if (length < 0 || length > bytes.size() - at)
            return false;
        const QByteArrayView payload = bytes.sliced(at, length);
        at += length;
        if (tag == JpegQualityFromSourceTag) {
            if (payload.size() != 1)
                return false;
            read.jpegQualityFromSource = payload[0] != '\0';
        }
    }
    settings = read;
    return true;
}

} // namespace markwell
