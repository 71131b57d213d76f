#pragma once

// Tokens in a text stamp, filled in for each file:
//   {name}        the file name without its last extension
//   {ext}         that extension without the dot, as written
//   {folder}      the name of the folder the file is in
//   {width}       the picture's size as it shows
//   {height}
//   {date}        the file's modification date, yyyy-MM-dd
//   {year}        the current year, for copyright notices
//   {counter}     the file's place in the run, from 1
//   {counter:N}   the same zero-padded to N digits, N 1..12
//   {exif:KEY}    any EXIF, IPTC or XMP key exiv2 names, e.g. {exif:Iptc.Application2.City}
//   {taken}       Exif.Photo.DateTimeOriginal as yyyy-MM-dd HH:mm:ss (as stored when it is
//                 not in EXIF's own date form)
//   {camera}      Exif.Image.Model, after Exif.Image.Make unless the model starts with it
//   {artist}      Exif.Image.Artist, else Iptc.Application2.Byline, else Xmp.dc.creator
//   {copyright}   Exif.Image.Copyright, else Iptc.Application2.Copyright, else Xmp.dc.rights
// {{ and }} stand for braces. Names are lower case and case-sensitive; braces around
// anything else, and a { that is never closed, stay as written.

#include <QDate>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace markwell {

// What the tokens are filled in from, for one file.
struct TokenSource
{
    QString path;       // the source file, absolute
    QSize size;         // the picture's size as it shows (turned by its orientation)
    QDateTime modified; // the file's modification time
    int counter = 1;    // 1-based place of the file in the run
    QDate today;        // for {year}
    // An exiv2 key's text, or nothing; may be left empty when the file has no metadata.
    std::function<std::optional<QString>(const QString &key)> metadata;
};

// Whether `text` has any token. When it has none, expandTokens gives the same result for
// every file (only {{ and }} are turned into braces), so the text can be laid out once
// per run.
bool hasTokens(const QString &text);

// `text` with its tokens filled in from `source`. Values go in as they are: braces in a
// value are not read as tokens. A token whose value this file lacks (no such metadata,
// no size, no date) becomes empty, and its written form, e.g. "{taken}", is added to
// `missing` once however often it appears.
QString expandTokens(const QString &text, const TokenSource &source, QStringList *missing = nullptr);

} // namespace markwell
