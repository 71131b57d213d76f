/*
 * Picks the language file for the first start from the locale variables. messagesLocale returns
 * the first of the three variables that is not empty, and languageFileNameForLocale maps that
 * locale's language to a shipped file.
 */
#include "StartLanguage.h"

#include <QLatin1StringView>

namespace markwell {

QString messagesLocale(const QProcessEnvironment &environment)
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = environment.value(QLatin1StringView(name));
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString systemMessagesLocale()
{
    return messagesLocale(QProcessEnvironment::systemEnvironment());
}

QString languageFileNameForLocale(const QString &locale)
{
    // The language is what comes before the territory, the codeset and the modifier:
    // "de" of "de_AT.UTF-8@euro".
    qsizetype end = 0;
    // The language is the leading run of letters: "zh_CN" gives "zh". An empty locale, or one that
    // starts with a non-letter, gives "", which ends at the English file.
    while (end < locale.size() && locale[end].isLetter())
        ++end;
    const QString language = locale.first(end).toLower();

    struct Shipped
    {
        QLatin1StringView language;
        QLatin1StringView file;
    };
    static constexpr Shipped shipped[] = {
        {QLatin1StringView("de"), QLatin1StringView("deutsch.ini")},
        {QLatin1StringView("fr"), QLatin1StringView("francais.ini")},
        {QLatin1StringView("zh"), QLatin1StringView("chinese.ini")},
    };
    for (const Shipped &entry : shipped) {
        // Both sides are lower case here, so "DE_at" finds the German file.
        if (language == entry.language)
            return entry.file;
    }
    return QStringLiteral("english.ini");
}

} // namespace markwell
