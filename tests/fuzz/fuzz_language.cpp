// Language files come from anywhere. Whatever the bytes, parsing returns, every key the
// section lists can be looked up, and the language table fills the way it does on load.

#include "FuzzCheck.h"
#include "IniFile.h"

#include <QMap>

#include <cstddef>
#include <cstdint>

using namespace markwell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const IniFile ini = IniFile::fromBytes(bytes);

    // A default no value can equal: a listed key always has a value of its own.
    const QString absent(1, QChar(0xFFFF));
    (void)ini.readString(QStringLiteral("language"), QStringLiteral("id"), QString());

    const QString section = QStringLiteral("general");
    const QStringList keys = ini.sectionKeys(section);
    QMap<QString, QString> table;
    for (const QString &key : keys) {
        FUZZ_CHECK(!key.isEmpty());
        const QString value = ini.readString(section, key, absent);
        FUZZ_CHECK(value != absent);
        // Letter case never changes which entry a name finds.
        FUZZ_CHECK(ini.readString(section.toUpper(), key.toCaseFolded(), absent) == value ||
                   key.toCaseFolded().compare(key, Qt::CaseInsensitive) != 0);
        if (!table.contains(key))
            table.insert(key, value);
    }

    // Every section the text names can be asked for, and lists only keys with values.
    for (const QString &line : QString::fromUtf8(bytes).split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(u'[') || !trimmed.contains(u']'))
            continue;
        const QString name = trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed();
        for (const QString &key : ini.sectionKeys(name))
            FUZZ_CHECK(ini.readString(name, key, absent) != absent);
    }
    return 0;
}
