/*
 * Expands brace tokens in stamp text. scan walks the text once, splitting it into literal
 * stretches, with doubled braces collapsed to one, and recognised tokens, and hands each to a
 * callback. hasTokens uses it only to learn whether any token is present. expandTokens appends the
 * literals and each token's value from tokenValue, which reads the TokenSource's path, size, dates
 * and counter, or its metadata callback. A token with no value is dropped from the result, and its
 * written form is recorded once in missing when that list is given.
 */
#include "TextTokens.h"

#include <QFileInfo>
#include <QTime>

#include <array>

namespace markwell {

namespace {

// Upper bound on the zero-padding width of {counter:N}.
constexpr int maximumCounterDigits = 12;

const QString counterPrefix = QStringLiteral("counter:");
const QString exifPrefix = QStringLiteral("exif:");

// {counter:N}: N is one or two digits, 1..12; anything else is not a token.
int counterDigits(QStringView name)
{
    if (!name.startsWith(counterPrefix))
        return 0;
    const QStringView digits = name.sliced(counterPrefix.size());
    // "counter:" alone and "counter:123" are rejected here; "counter:0" and "counter:13" fail the
    // final range check.
    if (digits.isEmpty() || digits.size() > 2)
        return 0;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= maximumCounterDigits ? value : 0;
}

QStringView exifKey(QStringView name)
{
    // "exif:" with nothing after it also gives an empty view, so isTokenName rejects it.
    return name.startsWith(exifPrefix) ? name.sliced(exifPrefix.size()) : QStringView();
}

bool isTokenName(QStringView name)
{
    static const std::array<QString, 12> plainNames = {
        QStringLiteral("name"),   QStringLiteral("ext"),    QStringLiteral("folder"), QStringLiteral("width"),
        QStringLiteral("height"), QStringLiteral("date"),   QStringLiteral("year"),   QStringLiteral("counter"),
        QStringLiteral("taken"),  QStringLiteral("camera"), QStringLiteral("artist"), QStringLiteral("copyright"),
    };
    // The match is exact and case-sensitive: "Name" is not a token.
    for (const QString &plain : plainNames) {
        if (name == plain)
            return true;
    }
    return counterDigits(name) > 0 || !exifKey(name).isEmpty();
}

// Walks `text`, handing literal stretches to `literal` (escapes already turned into
// single braces) and each token to `token` with its name and its written form. A token
// is a brace, a known name and a closing brace; a { that is followed by another { before
// any }, or by no } at all, is a plain character.
template <typename Literal, typename Token> void scan(QStringView text, Literal literal, Token token)
{
    const qsizetype length = text.size();
    qsizetype start = 0; // of the literal stretch not yet handed on
    qsizetype at = 0;
    while (at < length) {
        const QChar c = text[at];
        // Only a pair of the same brace is an escape; "{}" is not.
        const bool doubled = at + 1 < length && text[at + 1] == c;
        if ((c == u'{' || c == u'}') && doubled) {
            // For "a{{b" this hands on "a{", keeping one brace, then skips both braces.
            literal(text.sliced(start, at + 1 - start));
            at += 2;
            start = at;
            continue;
        }
        if (c != u'{') {
            ++at;
            continue;
        }
        qsizetype close = at + 1;
        // The search stops at the next brace of either kind, so a name never contains a brace.
        while (close < length && text[close] != u'}' && text[close] != u'{')
            ++close;
        // In "{a{name}" the first brace fails here and stays literal; the scan then finds {name}
        // at the second brace.
        if (close == length || text[close] == u'{') {
            ++at;
            continue;
        }
        const QStringView name = text.sliced(at + 1, close - at - 1);
        // An unknown name such as "{foo}" does not move start, so it stays in the literal stretch,
        // braces and all.
        if (isTokenName(name)) {
            literal(text.sliced(start, at - start));
            token(name, text.sliced(at, close + 1 - at));
            start = close + 1;
        }
        at = close + 1;
    }
    // Hands on the tail, which may be empty.
    literal(text.sliced(start));
}

std::optional<QString> metadataText(const TokenSource &source, const QString &key)
{
    // A missing callback, no value, and an empty string all count as absent.
    if (!source.metadata)
        return std::nullopt;
    std::optional<QString> text = source.metadata(key);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> firstMetadataText(const TokenSource &source, std::initializer_list<const char *> keys)
{
    // Keys are tried in order; the first non-empty value wins.
    for (const char *key : keys) {
        if (auto text = metadataText(source, QString::fromLatin1(key)))
            return text;
    }
    return std::nullopt;
}

QString counterText(int counter, int digits)
{
    // Widening to qint64 before qAbs keeps the lowest int from overflowing. Counter -7 with 3
    // digits gives "-007"; 0 digits means no padding.
    const QString magnitude = QString::number(qAbs(qint64(counter))).rightJustified(digits, u'0');
    return counter < 0 ? QLatin1Char('-') + magnitude : magnitude;
}

// EXIF keeps dates as "yyyy:MM:dd HH:mm:ss"; they are shown the way people write them.
// Anything else (a camera that never had its clock set writes zeros) is shown as stored.
QString takenText(const QString &stored)
{
    const QString text = stored.trimmed();
    // Only the exact "yyyy:MM:dd HH:mm:ss" shape, 19 characters with a space at index 10, is
    // reformatted.
    if (text.size() == 19 && text[10] == u' ') {
        const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy:MM:dd"));
        const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
        if (date.isValid() && time.isValid())
            return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                   time.toString(QStringLiteral("HH:mm:ss"));
    }
    // The untrimmed original is returned when it does not parse.
    return stored;
}

std::optional<QString> cameraText(const TokenSource &source)
{
    const std::optional<QString> make = metadataText(source, QStringLiteral("Exif.Image.Make"));
    const std::optional<QString> model = metadataText(source, QStringLiteral("Exif.Image.Model"));
    // With no model the make is used as it is, and that may itself be absent.
    if (!model)
        return make;
    // A model that already starts with the make, ignoring case, is not given the make a second
    // time.
    if (!make || model->startsWith(make->trimmed(), Qt::CaseInsensitive))
        return model;
    return make->trimmed() + QLatin1Char(' ') + *model;
}

std::optional<QString> tokenValue(QStringView name, const TokenSource &source)
{
    const QFileInfo file(source.path);
    const QString fileName = file.fileName();
    // The last dot splits the name, so "a.tar.gz" gives name "a.tar" and ext "gz".
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A name that starts with its only dot (".hidden") has no extension.
    const bool hasExtension = dot > 0;

    if (name == u"name")
        return hasExtension ? fileName.left(dot) : fileName;
    if (name == u"ext")
        return hasExtension ? fileName.mid(dot + 1) : QString();
    // The name of the folder holding the file, not its full path.
    if (name == u"folder")
        return QFileInfo(file.path()).fileName();
    if (name == u"width" || name == u"height") {
        // An invalid or zero-area size makes the token missing.
        if (!source.size.isValid() || source.size.isEmpty())
            return std::nullopt;
        return QString::number(name == u"width" ? source.size.width() : source.size.height());
    }
    if (name == u"date") {
        if (!source.modified.isValid())
            return std::nullopt;
        return source.modified.date().toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (name == u"year") {
        if (!source.today.isValid())
            return std::nullopt;
        return QString::number(source.today.year());
    }
    // The plain {counter} is not padded.
    if (name == u"counter")
        return counterText(source.counter, 0);
    if (const int digits = counterDigits(name); digits > 0)
        return counterText(source.counter, digits);
    if (name == u"taken") {
        const std::optional<QString> stored = metadataText(source, QStringLiteral("Exif.Photo.DateTimeOriginal"));
        return stored ? std::optional(takenText(*stored)) : std::nullopt;
    }
    if (name == u"camera")
        return cameraText(source);
    if (name == u"artist")
        return firstMetadataText(source, {"Exif.Image.Artist", "Iptc.Application2.Byline", "Xmp.dc.creator"});
    if (name == u"copyright")
        return firstMetadataText(source, {"Exif.Image.Copyright", "Iptc.Application2.Copyright", "Xmp.dc.rights"});
    // Only exif: names reach this line; the key after the prefix is passed to the callback as
    // written.
    return metadataText(source, exifKey(name).toString());
}

} // namespace

bool hasTokens(const QString &text)
{
    bool found = false;
    // Literals are ignored; only the presence of a token matters.
    scan(
        text, [](QStringView) {}, [&found](QStringView, QStringView) { found = true; });
    return found;
}

QString expandTokens(const QString &text, const TokenSource &source, QStringList *missing)
{
    QString result;
    result.reserve(text.size());
    scan(
        text, [&result](QStringView literal) { result.append(literal); },
        [&](QStringView name, QStringView written) {
            // An empty but present value, such as {ext} on a file without an extension, adds
            // nothing and is not reported missing.
            if (const std::optional<QString> value = tokenValue(name, source)) {
                result.append(*value);
            } else if (missing != nullptr && !missing->contains(written)) {
                missing->append(written.toString());
            }
        });
    return result;
}

} // namespace markwell
