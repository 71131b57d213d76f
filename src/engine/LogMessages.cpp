/*
 * Builds each log line by joining texts looked up through TLanguage with paths passed through
 * printableFileName, so every function returns one finished sentence. fileMessage is the base that
 * the per-file variants extend, and failureText turns a FileFailure into a sentence. The variants
 * that take an optional reason append that sentence only when it is present and non-empty. Texts
 * with blanks are filled with QString::arg before any path is joined to them.
 */
#include "LogMessages.h"

#include "FileNames.h"
#include "TLanguage.h"

#include <algorithm>

namespace markwell {

QString fileMessage(const TLanguage &language, const QString &path, const QString &key)
{
    return language.GetText(QStringLiteral("File")) + u' ' + printableFileName(path) + u' ' + language.GetText(key);
}

QString fileMessage(const TLanguage &language, const QString &path, const QString &key,
                    const std::optional<FileFailure> &reason)
{
    QString message = fileMessage(language, path, key);
    // The reason is added only when there is one and its text is not empty, so the message never
    // ends in a stray space.
    if (reason) {
        const QString text = failureText(language, *reason);
        if (!text.isEmpty())
            message += u' ' + text;
    }
    return message;
}

QString failureText(const TLanguage &language, const FileFailure &failure)
{
    QString text;
    // An empty key means the failure carries its own wording in its first argument; with no
    // arguments, value(0) gives an empty text. Otherwise each argument in turn fills the
    // lowest-numbered blank still left in the looked-up text.
    if (failure.key.isEmpty()) {
        text = failure.arguments.value(0);
    } else {
        text = language.GetText(failure.key);
        for (const QString &argument : failure.arguments)
            text = text.arg(argument);
    }
    // The text is trimmed and given a full stop unless it already ends in "." or "。". For example,
    // "Disk full" becomes "Disk full.", while an empty text stays empty so callers can skip it.
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(u'.') && !text.endsWith(u'。'))
        text += u'.';
    return text;
}

QString finishedMessage(const TLanguage &language, int saved, int listed)
{
    // For example, 3 saved of 5 listed gives the LogFinished text, " 3 ", the "of" text, " 5.".
    return language.GetText(QStringLiteral("LogFinished")) + u' ' + QString::number(saved) + u' ' +
           language.GetText(QStringLiteral("of")) + u' ' + QString::number(listed) + u'.';
}

QString startedMessage(const TLanguage &language, const QString &version)
{
    return language.GetText(QStringLiteral("LogStarted")) + u' ' + version;
}

QString notAddedMessage(const TLanguage &language, const QStringList &paths)
{
    // At most five names are listed. With seven paths, the first five are named and LogAndMore is
    // filled with 2.
    constexpr qsizetype Shown = 5;
    QStringList names;
    for (qsizetype i = 0; i < std::min(paths.size(), Shown); ++i)
        names.append(printableFileName(paths[i]));
    QString message = language.GetText(QStringLiteral("LogNotAdded")) + u' ' + names.join(QStringLiteral(", "));
    if (paths.size() > Shown)
        message += u' ' + language.GetText(QStringLiteral("LogAndMore")).arg(paths.size() - Shown);
    return message;
}

QString stampFailedMessage(const TLanguage &language, const QString &path, const std::optional<FileFailure> &reason)
{
    // Follows the same rule for the reason as fileMessage with a reason.
    QString message = language.GetText(QStringLiteral("LogStamp")) + u' ' + printableFileName(path);
    if (reason) {
        const QString text = failureText(language, *reason);
        if (!text.isEmpty())
            message += u' ' + text;
    }
    return message;
}

QString tokenMissingMessage(const TLanguage &language, const QString &token, const QString &path)
{
    // The two-argument arg fills %1 and %2 in one pass, so a token or file name that itself holds
    // "%2" is not filled again.
    return language.GetText(QStringLiteral("LogTokenMissing")).arg(token, printableFileName(path));
}

QString sameDestinationMessage(const TLanguage &language, const QString &path, const QString &earlier)
{
    // The text is filled in before the path joins it, so a name holding "%1" stays as it is.
    return language.GetText(QStringLiteral("File")) + u' ' + printableFileName(path) + u' ' +
           language.GetText(QStringLiteral("LogSameDestination")).arg(printableFileName(earlier));
}

QString convertedFormatMessage(const TLanguage &language, const QString &path, const QString &destination,
                               OutputFormat format)
{
    QString name;
    // Any format other than JPEG or WebP is named PNG, including Original.
    switch (format) {
    case OutputFormat::Jpeg:
        name = QStringLiteral("JPEG");
        break;
    case OutputFormat::WebP:
        name = QStringLiteral("WebP");
        break;
    default:
        name = QStringLiteral("PNG");
        break;
    }
    // The text is filled in before the path joins it, so a name holding "%1" stays as it is.
    return language.GetText(QStringLiteral("File")) + u' ' + printableFileName(path) + u' ' +
           language.GetText(QStringLiteral("LogConvertedFormat")).arg(name, printableFileName(destination));
}

} // namespace markwell
