/*
 * Converts between raw file-name bytes and QString without losing any byte. Valid UTF-8 decodes as
 * usual. Any other byte becomes a lone low surrogate, and encoding turns each unpaired surrogate
 * in that range back into its byte, so a name read from disk encodes back to the bytes it came
 * from. printableFileName shows such names for messages, with escaped bytes and control characters
 * written as visible escapes.
 */
#include "FileNames.h"


namespace markwell {

namespace {

constexpr char16_t EscapeBase = 0xDC00; // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

// The length of the valid UTF-8 sequence starting at `at`, or 0 when there is none.
// Overlong forms, surrogates and values past U+10FFFF are not valid.
int validSequence(const QByteArray &bytes, qsizetype at)
{
    // Past the end this reads 0, which is never a continuation byte, so a cut-off sequence gives
    // 0.
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? uchar(bytes[i]) : 0u; };
    const uint lead = byte(at);
    const auto continuation = [&](qsizetype i) { return (byte(i) & 0xC0u) == 0x80u; };
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const uint second = byte(at + 1);
        // E0 80 80 would be an overlong form of U+0000, and ED A0 80 would be the surrogate
        // U+D800.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0))
            return 0;
        return continuation(at + 1) && continuation(at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const uint second = byte(at + 1);
        // F4 90 and higher would start values past U+10FFFF.
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
            return 0;
        return continuation(at + 1) && continuation(at + 2) && continuation(at + 3) ? 4 : 0;
    }
    // C0, C1, F5 to FF and stray continuation bytes never start a sequence.
    return 0;
}

bool isEscapedByte(char16_t unit)
{
    return unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF;
}

// Always at least two upper-case digits: 0x0A gives \x0A and 0x2028 gives \x2028.
QString hexEscape(uint value)
{
    return QStringLiteral("\\x") + QString::number(value, 16).toUpper().rightJustified(2, u'0');
}

} // namespace

QString decodeFileName(const QByteArray &bytes)
{
    QString name;
    name.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        const int length = validSequence(bytes, at);
        if (length == 0) {
            // For example, byte 0xFF becomes U+DCFF.
            name.append(QChar(char16_t(EscapeBase + uchar(bytes[at]))));
            ++at;
            continue;
        }
        name.append(QString::fromUtf8(bytes.constData() + at, length));
        at += length;
    }
    return name;
}

QByteArray encodeFileName(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype runStart = 0;
    // Valid text between escaped units is appended as UTF-8 in one piece.
    const auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            bytes.append(QStringView(name).mid(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        // A lone low surrogate is an escaped byte; one that follows a high surrogate is
        // half of a real character.
        const bool paired = i > 0 && QChar::isHighSurrogate(name[i - 1].unicode());
        if (isEscapedByte(unit) && !paired) {
            flushRun(i);
            // U+DCFF gives back byte 0xFF.
            bytes.append(char(unit - EscapeBase));
            runStart = i + 1;
        }
    }
    flushRun(name.size());
    return bytes;
}

// Backslashes are doubled, so a name that holds the characters \x41 shows as \\x41 and can't be
// mistaken for an escaped byte.
QString printableFileName(const QString &name)
{
    QString shown;
    shown.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        const bool paired = i > 0 && QChar::isHighSurrogate(name[i - 1].unicode());
        if (isEscapedByte(unit) && !paired) {
            shown += hexEscape(uint(unit - EscapeBase));
            continue;
        }
        switch (unit) {
        case u'\n':
            shown += QStringLiteral("\\n");
            continue;
        case u'\r':
            shown += QStringLiteral("\\r");
            continue;
        case u'\t':
            shown += QStringLiteral("\\t");
            continue;
        case u'\\':
            shown += QStringLiteral("\\\\");
            continue;
        default:
            break;
        }
        // Catches C0 controls, DEL, C1 controls and the Unicode line and paragraph separators,
        // which would break a shown line.
        if (unit < 0x20 || unit == 0x7F || (unit >= 0x80 && unit < 0xA0) || unit == 0x2028 || unit == 0x2029) {
            shown += hexEscape(uint(unit));
            continue;
        }
        shown.append(name[i]);
    }
    return shown;
}

} // namespace markwell
