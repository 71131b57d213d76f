/*
 * Encodes and decodes the fields of the worker line protocol: texts as percent-encoded UTF-8, file
 * names as percent-encoded file-name bytes, settings as base64 of the config encoding, and
 * failures as a key followed by its arguments. Neither encoding leaves a blank or newline inside a
 * field, so a line splits safely on single blanks. settingsFrom, failureFrom, outcomeFrom and
 * numberFrom return nothing for a field they cannot read.
 */
#include "WorkerProtocol.h"

#include "ConfigCodec.h"
#include "FileNames.h"

namespace markwell::protocol {

QByteArray text(const QString &value)
{
    return value.toUtf8().toPercentEncoding();
}

QString textFrom(const QByteArray &field)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

QByteArray path(const QString &value)
{
    return encodeFileName(value).toPercentEncoding();
}

QString pathFrom(const QByteArray &field)
{
    return decodeFileName(QByteArray::fromPercentEncoding(field));
}

QByteArray settings(const StampSettings &value)
{
    return encodeConfig(value).toBase64();
}

std::optional<StampSettings> settingsFrom(const QByteArray &field)
{
    const ConfigDecodeResult decoded = decodeConfig(QByteArray::fromBase64(field));
    if (!decoded.ok())
        return std::nullopt;
    return decoded.settings;
}

QByteArray failure(const std::optional<FileFailure> &value)
{
    if (!value)
        return {};
    // An empty key goes as "-" so the key field is never empty, since an empty field reads back as
    // no failure; failureFrom turns "-" back into an empty key.
    QByteArray fields = text(value->key.isEmpty() ? QStringLiteral("-") : value->key);
    for (const QString &argument : value->arguments)
        fields += ' ' + text(argument);
    return fields;
}

std::optional<FileFailure> failureFrom(const QList<QByteArray> &fields, qsizetype first)
{
    // No failure encodes as an empty field, so a missing or empty key field decodes to nothing.
    if (fields.size() <= first || fields[first].isEmpty())
        return std::nullopt;
    FileFailure result;
    const QString key = textFrom(fields[first]);
    if (key != u"-")
        result.key = key;
    // Every field after the key is taken as an argument, so a failure must end the line.
    for (qsizetype i = first + 1; i < fields.size(); ++i)
        result.arguments.append(textFrom(fields[i]));
    return result;
}

QByteArray outcome(FileWorkResult::Outcome value)
{
    switch (value) {
    case FileWorkResult::Outcome::Saved:
        return "saved";
    case FileWorkResult::Outcome::NotLoaded:
        return "notloaded";
    case FileWorkResult::Outcome::NotSaved:
        // NotSaved falls to the shared return below, which also answers for any value outside the
        // enum.
        break;
    }
    return "notsaved";
}

std::optional<FileWorkResult::Outcome> outcomeFrom(const QByteArray &field)
{
    if (field == "saved")
        return FileWorkResult::Outcome::Saved;
    if (field == "notloaded")
        return FileWorkResult::Outcome::NotLoaded;
    if (field == "notsaved")
        return FileWorkResult::Outcome::NotSaved;
    return std::nullopt;
}

std::optional<qint64> numberFrom(const QByteArray &field)
{
    bool ok = false;
    // toLongLong reports failure on empty text, stray characters or overflow; for example "12x"
    // yields nothing rather than 12.
    const qint64 value = field.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace markwell::protocol
