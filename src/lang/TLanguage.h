#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace markwell {

// What the Language menu shows for one language file.
struct TLanguageHeader
{
    QString Name;
};

// The language table: every text the user reads is looked up here by key. A language
// file is an INI file; section "language" holds the display name under "id", section
// "general" holds the texts.
class TLanguage
{
public:
    // The paths of the "*.ini" entries of the folder (any letter case, folders and hidden
    // entries included), each the folder text with a trailing "/" followed by the name,
    // sorted by name. A missing folder gives an empty list.
    static QStringList FindLanguageFiles(const QString &folder);

    // The display name of a language file; empty when the file, the section or the key
    // is missing.
    static TLanguageHeader ReadHeader(const QString &path);

    // Replaces the whole table by the texts of the file. A key written twice keeps the
    // first value. A file that is missing or has no section "general" gives an empty table.
    // The texts of `fallbackPath` (the shipped English file) stand in for keys the file
    // lacks, so a language file written for an older version still shows every text.
    void Load(const QString &path, const QString &fallbackPath = QString());

    // The text stored under exactly this key (letter case counts): the file's own, even
    // when it is empty; else the fallback file's; else an empty text.
    QString GetText(const QString &key) const;

    const QString &FileName() const { return m_fileName; }
    // The file's own texts, without the fallback's.
    const QMap<QString, QString> &Strings() const { return m_strings; }

private:
    static QMap<QString, QString> readTexts(const QString &path);

    QMap<QString, QString> m_strings;
    QMap<QString, QString> m_fallback;
    QString m_fileName;
};

} // namespace markwell
