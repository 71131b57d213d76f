#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace markwell {

// A read-only INI file, read the way the classic profile reader reads it:
// - "[name]" starts a section; a section name seen a second time starts nothing new,
//   its lines are ignored, so only the first section of that name counts;
// - "key=value" lines, split at the first "=", with blanks trimmed around key and value;
//   lines without "=" and lines starting with ";" are ignored; there are no comments
//   after a value, so a ";" inside a value belongs to it;
// - a value enclosed in a matching pair of double or single quotes loses the quotes;
// - section and key names are found whatever their letter case.
// The text is UTF-8 (a byte order mark is skipped), lines end in LF, CRLF or CR.
// Values have no length limit. A file that is missing or cannot be read reads as empty,
// and so does anything but a regular file (a pipe, a device, a folder) and a file larger
// than MaxFileBytes. Reading and every look-up take time linear in the text, however
// many sections and keys it holds.
class IniFile
{
public:
    // Real language files are a few tens of kilobytes.
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

    explicit IniFile(const QString &path);

    // The same reading of text already in memory.
    static IniFile fromBytes(const QByteArray &bytes);

    // The keys of the section in file order; a key written twice is listed twice.
    QStringList sectionKeys(const QString &section) const;

    // The value of the first occurrence of the key in the section, or the default
    // when the section or the key is not there.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;

private:
    IniFile() = default;

    // A section or key name as the hash tables compare it: letter case does not count.
    struct Name
    {
        QStringView text;
        friend bool operator==(Name a, Name b) { return a.text.compare(b.text, Qt::CaseInsensitive) == 0; }
        friend size_t qHash(Name name, size_t seed) noexcept { return hash(name.text, seed); }
        static size_t hash(QStringView text, size_t seed) noexcept;
    };

    // Names and values are views into m_text, which is never changed after parsing, so
    // they stay valid for as long as the object (or a copy sharing the text) lives.
    struct Entry
    {
        QStringView key;
        QStringView value;
    };

    struct Section
    {
        QList<Entry> entries;
        QHash<Name, qsizetype> firstEntry; // the index of the first entry of each name
    };

    void parse();
    const Section *findSection(const QString &name) const;

    QString m_text;
    QList<Section> m_sections;
    QHash<Name, qsizetype> m_sectionIndex; // by name, the first section of that name
};

} // namespace markwell
