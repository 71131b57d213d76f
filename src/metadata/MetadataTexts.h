#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace markwell {

// A photo's EXIF, IPTC and XMP as texts to show, by exiv2 key: "Exif.Photo.FNumber",
// "Iptc.Application2.Keywords", "Xmp.dc.title". The file is read once, on the first
// value() call, so a stamp without metadata tokens costs nothing; a file that cannot be
// read, or is damaged, gives what could be read before the damage. Never throws. One
// object is not for use from two threads at once.
class MetadataTexts
{
public:
    explicit MetadataTexts(const QString &path);
    ~MetadataTexts();
    MetadataTexts(MetadataTexts &&) noexcept;
    MetadataTexts &operator=(MetadataTexts &&) noexcept;

    // The value of `key` as a person would read it, or nothing when the file lacks it,
    // it is empty, or the key is not one exiv2 knows. Texts:
    //  - EXIF strings (Make, Model, Artist, DateTimeOriginal...) as stored; Copyright's
    //    photographer and editor parts joined by ", "; a UserComment without its charset
    //    prefix; every other tag as exiv2 interprets it ("F2.8", "1/250 s", "right, top"),
    //    because its stored form (rationals, codes) means little on a picture.
    //  - IPTC as stored, a repeated dataset (Keywords) joined by ", ".
    //  - XMP language alternatives (dc:title, dc:rights) in the default language (the
    //    first language when there is no default), bags and sequences (dc:creator) joined
    //    by ", ", anything else as stored.
    // Trailing NULs and whitespace are trimmed, and a text is cut at 4096 characters: a
    // stamp shows a line or a few, and a hostile file should not make it lay out pages.
    std::optional<QString> value(const QString &key) const;

private:
    struct Contents;

    const Contents &contents() const;

    QString m_path;
    mutable std::unique_ptr<Contents> m_contents; // read on first use
};

} // namespace markwell
