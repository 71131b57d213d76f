/*
 * Builds the language table from INI files read through IniFile. FindLanguageFiles lists candidate
 * files and ReadHeader takes one file's display name. Load fills the own and fallback tables,
 * which GetText consults in that order. Every call parses its file anew.
 */
#include "TLanguage.h"

#include "IniFile.h"

#include <QDir>

namespace markwell {

QStringList TLanguage::FindLanguageFiles(const QString &folder)
{
    QString prefix = folder;
    // Both "lang" and "lang/" give "lang/x.ini".
    if (!prefix.endsWith(u'/'))
        prefix += u'/';

    const QDir dir(prefix);
    const QStringList names = dir.entryList(
        {QStringLiteral("*.ini")}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString &name : names)
        paths.append(prefix + name);
    return paths;
}

TLanguageHeader TLanguage::ReadHeader(const QString &path)
{
    const IniFile ini(path);
    return TLanguageHeader{ini.readString(QStringLiteral("language"), QStringLiteral("id"), QString())};
}

QMap<QString, QString> TLanguage::readTexts(const QString &path)
{
    QMap<QString, QString> texts;
    const QString section = QStringLiteral("general");
    const IniFile ini(path);
    const QStringList keys = ini.sectionKeys(section);
    // QMap keys are case-sensitive but readString ignores case. So "Ok" and "OK" become two
    // entries that both hold the value of whichever comes first in the file.
    for (const QString &key : keys) {
        if (!texts.contains(key))
            texts.insert(key, ini.readString(section, key, QString()));
    }
    return texts;
}

void TLanguage::Load(const QString &path, const QString &fallbackPath)
{
    m_strings = readTexts(path);
    m_fallback = fallbackPath.isEmpty() ? QMap<QString, QString>() : readTexts(fallbackPath);
    m_fileName = path;
}

QString TLanguage::GetText(const QString &key) const
{
    const auto own = m_strings.constFind(key);
    return own != m_strings.constEnd() ? *own : m_fallback.value(key);
}

} // namespace markwell
