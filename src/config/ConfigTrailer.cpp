/*
 * Builds and reads the trailer of newer settings: the mark, then records made of a four-byte tag,
 * a four-byte little-endian length and the payload. encodeConfigTrailer emits a record only for a
 * setting away from its default. The effects record is a fixed run of little-endian fields,
 * written by EffectsWriter and read back by EffectsReader in the same order. decodeConfigTrailer
 * walks the records on a copy of the settings and commits the copy only when every known record is
 * sound, passing over unknown tags by their length.
 */
#include "ConfigTrailer.h"

#include <QtEndian>

#include <bit>
#include <cmath>

namespace markwell {

namespace {

constexpr QByteArrayView TrailerMark("MWEX");
constexpr QByteArrayView JpegQualityFromSourceTag("JQSR");
constexpr QByteArrayView EffectsTag("EFCT");
constexpr QByteArrayView OutputFormatTag("OFMT");
constexpr QByteArrayView WebpLosslessTag("WBPL");
constexpr qsizetype TagSize = 4;
constexpr qsizetype LengthSize = 4;

// A one-byte flag payload makes a 9-byte record: 4 bytes of tag, 4 of length and 1 of payload.
void appendRecord(QByteArray &out, QByteArrayView tag, QByteArrayView payload)
{
    out.append(tag);
    char length[LengthSize];
    qToLittleEndian<qint32>(qint32(payload.size()), length);
    out.append(length, LengthSize);
    out.append(payload);
}

// The effects, field after field. Fields added later go at the end; a reader takes the
// fields it knows and passes over the rest.
class EffectsWriter
{
public:
    void int32(qint32 value)
    {
        char bytes[4];
        qToLittleEndian<qint32>(value, bytes);
        m_bytes.append(bytes, 4);
    }
    void flag(bool value) { m_bytes.append(value ? '\1' : '\0'); }
    void real(double value)
    {
        char bytes[8];
        qToLittleEndian<quint64>(std::bit_cast<quint64>(value), bytes);
        m_bytes.append(bytes, 8);
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Reads fields in order from the front of a payload. After the first short read, every later read
// fails too and yields 0, false or 0.0, so the caller checks failed() once at the end.
class EffectsReader
{
public:
    explicit EffectsReader(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }
    bool failed() const { return m_failed; }
    // take moves past the field first, so the value is read from the four bytes just behind the
    // new position.
    qint32 int32() { return take(4) ? qFromLittleEndian<qint32>(m_bytes.constData() + m_at - 4) : 0; }
    bool flag() { return take(1) && m_bytes[m_at - 1] != '\0'; }
    double real()
    {
        return take(8) ? std::bit_cast<double>(qFromLittleEndian<quint64>(m_bytes.constData() + m_at - 8)) : 0.0;
    }

private:
    bool take(qsizetype count)
    {
        if (m_failed || m_bytes.size() - m_at < count) {
            m_failed = true;
            return false;
        }
        m_at += count;
        return true;
    }
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_failed = false;
};

// The field order here must match decodeEffects exactly: ten int32 fields, one double and four
// flags, 4 x 10 + 8 + 4 = 52 bytes.
QByteArray encodeEffects(const StampEffects &effects)
{
    EffectsWriter out;
    out.int32(qint32(effects.scaleTo));
    out.int32(effects.scalePercent);
    out.int32(effects.opacity);
    out.real(effects.rotation);
    out.flag(effects.tiled);
    out.int32(effects.tileSpacing);
    out.flag(effects.tileStaggered);
    out.flag(effects.outline);
    out.int32(qint32(effects.outlineColor));
    out.int32(effects.outlineWidth);
    out.flag(effects.shadow);
    out.int32(qint32(effects.shadowColor));
    out.int32(effects.shadowOffsetX);
    out.int32(effects.shadowOffsetY);
    out.int32(effects.shadowSoftness);
    return out.bytes();
}

// Bytes past the last known field are ignored, so a longer payload from a newer writer still
// reads. A shorter payload fails and leaves effects as they were.
bool decodeEffects(QByteArrayView bytes, StampEffects &effects)
{
    EffectsReader in(bytes);
    StampEffects read;
    read.scaleTo = StampScale(in.int32());
    read.scalePercent = in.int32();
    read.opacity = in.int32();
    read.rotation = in.real();
    read.tiled = in.flag();
    read.tileSpacing = in.int32();
    read.tileStaggered = in.flag();
    read.outline = in.flag();
    read.outlineColor = quint32(in.int32());
    read.outlineWidth = in.int32();
    read.shadow = in.flag();
    read.shadowColor = quint32(in.int32());
    read.shadowOffsetX = in.int32();
    read.shadowOffsetY = in.int32();
    read.shadowSoftness = in.int32();
    // A NaN or infinite rotation is rejected even when every byte was present.
    if (in.failed() || !std::isfinite(read.rotation))
        return false;
    effects = read;
    return true;
}

// The formats of the configuration's original field.
constexpr OutputFormat LastOriginalFormat = OutputFormat::Png;
// Formats after LastOriginalFormat, up to and including LastKnownFormat, are the ones that get an
// OutputFormat record.
constexpr OutputFormat LastKnownFormat = OutputFormat::WebP;

QByteArray int32Payload(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(value, bytes.data());
    return bytes;
}

} // namespace

// WebP becomes Png when lossless and Jpeg when lossy; every other format is returned as it is.
OutputFormat formatForOlderReaders(const StampSettings &settings)
{
    if (settings.outputFormat != OutputFormat::WebP)
        return settings.outputFormat;
    return settings.webpLossless ? OutputFormat::Png : OutputFormat::Jpeg;
}

QByteArray encodeConfigTrailer(const StampSettings &settings)
{
    QByteArray records;
    if (settings.jpegQualityFromSource)
        appendRecord(records, JpegQualityFromSourceTag, QByteArrayView("\1", 1));
    if (!settings.effects.allOff())
        appendRecord(records, EffectsTag, encodeEffects(settings.effects));
    // Codes no version knows stay in the original field as they were read.
    const auto format = qint32(settings.outputFormat);
    if (format > qint32(LastOriginalFormat) && format <= qint32(LastKnownFormat))
        appendRecord(records, OutputFormatTag, int32Payload(qint32(settings.outputFormat)));
    if (settings.webpLossless)
        appendRecord(records, WebpLosslessTag, QByteArrayView("\1", 1));
    // With no record there is no mark either, so the file ends where an older one did.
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
    // Works on a copy, so any failure below leaves the caller's settings untouched.
    StampSettings read = settings;
    qsizetype at = TrailerMark.size();
    while (at < bytes.size()) {
        // One to seven stray bytes after the last record fail the trailer.
        if (bytes.size() - at < TagSize + LengthSize)
            return false;
        const QByteArrayView tag = bytes.sliced(at, TagSize);
        const qint32 length = qFromLittleEndian<qint32>(bytes.constData() + at + TagSize);
        at += TagSize + LengthSize;
        // Comparing against the bytes left avoids overflowing at plus length. With 20 bytes and at
        // 12, a length of 9 fails while 8 fits.
        if (length < 0 || length > bytes.size() - at)
            return false;
        const QByteArrayView payload = bytes.sliced(at, length);
        at += length;
        // at already points past this record, so a tag that no branch matches is skipped.
        if (tag == JpegQualityFromSourceTag) {
            if (payload.size() != 1)
                return false;
            read.jpegQualityFromSource = payload[0] != '\0';
        } else if (tag == EffectsTag) {
            if (!decodeEffects(payload, read.effects))
                return false;
        } else if (tag == OutputFormatTag) {
            if (payload.size() != 4)
                return false;
            // A format from a newer version leaves the older field's stand-in.
            const qint32 format = qFromLittleEndian<qint32>(payload.constData());
            if (format > qint32(LastOriginalFormat) && format <= qint32(LastKnownFormat))
                read.outputFormat = OutputFormat(format);
        } else if (tag == WebpLosslessTag) {
            if (payload.size() != 1)
                return false;
            read.webpLossless = payload[0] != '\0';
        }
    }
    settings = read;
    return true;
}

} // namespace markwell
