/*
 * Turns a photo's metadata into short display texts by exiv2 key. contents() reads the file once
 * into a Contents of EXIF, IPTC and XMP held behind a mutable pointer, so later value() calls only
 * look things up. value() picks exifText, iptcText or xmpText by the key's prefix, and finished()
 * trims and caps the result. Every exiv2 exception is caught in contents() or value(), so a bad
 * key or a damaged file yields nothing rather than an error.
 */
#include "MetadataTexts.h"

#include "ExivSupport.h"

#include <QFileInfo>
#include <QStringList>

#include <exiv2/exiv2.hpp>

#include <cstdint>

namespace markwell {

// Holds copies of the three metadata sets, which outlive the exiv2 Image that read them.
struct MetadataTexts::Contents
{
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
};

namespace {

constexpr qsizetype maximumTextLength = 4096;
// Checked together with the Image group, so a tag with the same number in another IFD is not split
// on NULs.
constexpr std::uint16_t copyrightTag = 0x8298;

const QString listSeparator = QStringLiteral(", ");

QString fromExiv(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Trims every part and drops the blank ones, so "Ann", " ", " Ed " become "Ann, Ed"; an all-blank
// list gives an empty text, which finished() turns into nothing.
QString joined(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.trimmed().isEmpty())
            kept.append(part.trimmed());
    }
    return kept.join(listSeparator);
}

// EXIF's Copyright holds the photographer's notice, a NUL, and the editor's notice.
QString copyrightText(const Exiv2::Value &value)
{
    // Only a string value keeps the raw bytes with the inner NUL; any other type falls back to
    // exiv2's own text.
    const auto *text = dynamic_cast<const Exiv2::StringValueBase *>(&value);
    if (text == nullptr)
        return fromExiv(value.toString());
    // For example, "Ann\0Ed" gives "Ann, Ed", while "Ann\0" with no editor part gives just "Ann".
    return joined(fromExiv(text->value_).split(QChar(u'\0')));
}

QString exifText(const Exiv2::ExifData &exif, const std::string &key)
{
    const auto datum = exif.findKey(Exiv2::ExifKey(key));
    if (datum == exif.end())
        return {};
    const Exiv2::Value &value = datum->value();
    if (datum->groupName() == "Image" && datum->tag() == copyrightTag)
        return copyrightText(value);
    if (value.typeId() == Exiv2::asciiString)
        return fromExiv(value.toString());
    if (const auto *comment = dynamic_cast<const Exiv2::CommentValue *>(&value))
        return fromExiv(comment->comment());
    // The whole ExifData is passed to print so that exiv2's tag printers can consult other tags.
    return fromExiv(datum->print(&exif));
}

QString iptcText(const Exiv2::IptcData &iptc, const std::string &key)
{
    // The key is parsed only for its record and tag. Every dataset matching both is collected,
    // because IPTC repeats a dataset such as Keywords once per value.
    const Exiv2::IptcKey wanted(key);
    QStringList parts;
    for (const Exiv2::Iptcdatum &datum : iptc) {
        if (datum.record() == wanted.record() && datum.tag() == wanted.tag())
            parts.append(fromExiv(datum.toString()));
    }
    return joined(parts);
}

QString xmpText(const Exiv2::XmpData &xmp, const std::string &key)
{
    const auto datum = xmp.findKey(Exiv2::XmpKey(key));
    if (datum == xmp.end())
        return {};
    const Exiv2::Value &value = datum->value();
    if (const auto *languages = dynamic_cast<const Exiv2::LangAltValue *>(&value)) {
        if (languages->value_.empty())
            return {};
        // x-default is preferred; otherwise the first entry the container holds is used.
        const auto preferred = languages->value_.find("x-default");
        return fromExiv(preferred != languages->value_.end() ? preferred->second : languages->value_.begin()->second);
    }
    if (const auto *array = dynamic_cast<const Exiv2::XmpArrayValue *>(&value)) {
        QStringList parts;
        // Each item of a bag or sequence is taken on its own, so the items can be joined with the
        // shared separator.
        for (long item = 0; item < array->count(); ++item)
            parts.append(fromExiv(array->toString(item)));
        return joined(parts);
    }
    return fromExiv(value.toString());
}

// Trailing NULs and padding removed, long texts cut without splitting a character.
std::optional<QString> finished(QString text)
{
    qsizetype end = text.size();
    // Walks back over trailing NULs and whitespace only; leading whitespace stays.
    while (end > 0 && (text[end - 1] == QChar(u'\0') || text[end - 1].isSpace()))
        --end;
    if (end > maximumTextLength) {
        end = maximumTextLength;
        // The cut counts UTF-16 units. If unit 4096 is a high surrogate, its low half would fall
        // past the cut, so the text ends at 4095.
        if (text[end - 1].isHighSurrogate())
            --end;
    }
    text.truncate(end);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

MetadataTexts::MetadataTexts(const QString &path)
    : m_path(path)
{
}

MetadataTexts::~MetadataTexts() = default;
MetadataTexts::MetadataTexts(MetadataTexts &&) noexcept = default;
MetadataTexts &MetadataTexts::operator=(MetadataTexts &&) noexcept = default;

const MetadataTexts::Contents &MetadataTexts::contents() const
{
    // The pointer is set before reading. A path that is not a regular file, or that fails to open,
    // therefore stays cached as empty and is never retried.
    if (m_contents)
        return *m_contents;
    m_contents = std::make_unique<Contents>();
    exiv::initialise();
    // Our own FileIo on a path checked to be a regular file: ImageFactory::open(path)
    // would take "-" for standard input and "http://..." for a download.
    if (!QFileInfo(m_path).isFile())
        return *m_contents;
    QString ignored;
    // Captured only so that exiv2's warnings are not printed; the text is discarded.
    exiv::LogCapture capture(&ignored);
    try {
        // A throw while opening or copying resets all three sets, so a half-copied Contents is
        // never kept.
        Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(exiv::nativePath(m_path)));
        const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(io).release());
        if (!image)
            return *m_contents;
        try {
            image->readMetadata();
        } catch (...) {
            // What was read before the damage is kept.
        }
        // Copied even after a failed read, so the sets hold whatever readMetadata filled in before
        // it threw.
        m_contents->exif = image->exifData();
        m_contents->iptc = image->iptcData();
        m_contents->xmp = image->xmpData();
    } catch (...) {
        *m_contents = Contents();
    }
    return *m_contents;
}

std::optional<QString> MetadataTexts::value(const QString &key) const
{
    try {
        const Contents &read = contents();
        // The prefix decides which set is searched; a key with no known prefix gives nothing.
        const std::string name = key.toStdString();
        if (key.startsWith(QLatin1String("Exif.")))
            return finished(exifText(read.exif, name));
        if (key.startsWith(QLatin1String("Iptc.")))
            return finished(iptcText(read.iptc, name));
        if (key.startsWith(QLatin1String("Xmp.")))
            return finished(xmpText(read.xmp, name));
    } catch (...) {
        // Not a key exiv2 knows, or a value it cannot show.
    }
    return std::nullopt;
}

} // namespace markwell
