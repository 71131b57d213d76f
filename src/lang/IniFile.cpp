/*
 * Parses INI text into sections of key/value views over one stored copy of the decoded text, with
 * hash tables that find sections and keys whatever their letter case. The path constructor reads
 * the file through readRegularFile and hands the bytes to fromBytes. fromBytes strips a UTF-8 byte
 * order mark, keeps the text in m_text and runs parse once. Every later look-up goes through
 * findSection and then the section's firstEntry table. Entries are views into m_text, so parse can
 * only run once m_text holds its final text.
 */
#include "IniFile.h"

#include "RegularFile.h"

namespace markwell {

namespace {

// At least two characters are needed, so a lone quote is kept. For example "abc" gives abc, ''
// gives an empty value, and "abc' stays as it is.
QStringView unquoted(QStringView value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.sliced(1, value.size() - 2);
    }
    return value;
}

} // namespace

// Names that compare equal whatever their letter case must hash alike: each character is
// hashed case-folded. The high half of a surrogate pair is left out, so the hash agrees
// with Qt's comparison whether that folds whole code points or UTF-16 units.
size_t IniFile::Name::hash(QStringView text, size_t seed) noexcept
{
    // Hashed a fixed-size chunk at a time, so long names need no allocation.
    constexpr qsizetype ChunkSize = 64;
    char16_t chunk[ChunkSize];
    qsizetype filled = 0;
    const auto append = [&](char16_t unit) {
        // A full chunk is folded into the seed only when a further unit arrives. So a 64-unit name
        // is hashed in one call at the end, and a 65-unit name in two calls.
        if (filled == ChunkSize) {
            seed = qHashBits(chunk, sizeof chunk, seed);
            filled = 0;
        }
        chunk[filled++] = unit;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // A surrogate that has no partner falls through to the per-unit branch below and is folded
        // as a single unit.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            append(QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text[i + 1].unicode()))));
            ++i;
            continue;
        }
        // ASCII letters are lowered by hand, so 'Q' (0x51) becomes 'q' (0x71). Every other unit
        // goes through Unicode case folding one UTF-16 unit at a time.
        if (unit < 0x80)
            append(unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit);
        else
            append(char16_t(QChar::toCaseFolded(char32_t(unit))));
    }
    return qHashBits(chunk, size_t(filled) * sizeof(char16_t), seed);
}

IniFile::IniFile(const QString &path)
{
    // Any read failure leaves the object default-constructed with no sections, so every look-up
    // gives its default.
    const RegularFileRead file = readRegularFile(path, MaxFileBytes);
    if (!file.ok())
        return;
    *this = fromBytes(file.bytes);
}

IniFile IniFile::fromBytes(const QByteArray &bytes)
{
    IniFile ini;
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    ini.m_text = QString::fromUtf8(text);
    ini.parse();
    return ini;
}

void IniFile::parse()
{
    const QStringView text(m_text);

    // Lines of a repeated section, and lines before the first section, go nowhere.
    Section *current = nullptr;
    qsizetype lineStart = 0;
    // lineStart may equal text.size(), so one more, empty line is read after a final line ending.
    // For "a\n" (size 2), "a" is read, then an empty line at 2, and then lineStart 3 ends the
    // loop.
    while (lineStart <= text.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && text[lineEnd] != u'\n' && text[lineEnd] != u'\r')
            ++lineEnd;
        const QStringView line = text.sliced(lineStart, lineEnd - lineStart).trimmed();
        lineStart = lineEnd + 1;
        // A CR directly followed by LF is one ending, while a lone CR or LF ends a line by itself.
        // This way CRLF yields no empty line in between.
        if (lineEnd + 1 < text.size() && text[lineEnd] == u'\r' && text[lineEnd + 1] == u'\n')
            ++lineStart;

        if (line.isEmpty() || line.startsWith(u';'))
            continue;

        if (line.startsWith(u'[')) {
            // Anything after the first ']' is ignored. "[]" gives the empty name, which is a
            // section like any other.
            const qsizetype close = line.indexOf(u']');
            if (close < 0)
                continue;
            const Name name{line.sliced(1, close - 1).trimmed()};
            if (m_sectionIndex.contains(name)) {
                // Key lines are skipped until the next new section starts.
                current = nullptr;
            } else {
                m_sectionIndex.insert(name, m_sections.size());
                // current points into m_sections only until the next emplace_back, which may move
                // the list; it is replaced at exactly that point. The index stored just before is
                // the position emplace_back fills.
                current = &m_sections.emplace_back();
            }
            continue;
        }

        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || !current)
            continue;
        // The key is everything before the first '=', so "a=b=c" gives key a and value b=c. An
        // empty key, as in "=x", is dropped.
        const QStringView key = line.first(equals).trimmed();
        if (key.isEmpty())
            continue;
        // Only a name's first entry goes into firstEntry, so readString sees the first value while
        // entries keeps every occurrence for sectionKeys.
        if (!current->firstEntry.contains(Name{key}))
            current->firstEntry.insert(Name{key}, current->entries.size());
        current->entries.append(Entry{key, unquoted(line.sliced(equals + 1).trimmed())});
    }
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    const auto found = m_sectionIndex.constFind(Name{name});
    return found == m_sectionIndex.cend() ? nullptr : &m_sections[*found];
}

QStringList IniFile::sectionKeys(const QString &section) const
{
    QStringList keys;
    if (const Section *found = findSection(section)) {
        keys.reserve(found->entries.size());
        for (const Entry &entry : found->entries)
            keys.append(entry.key.toString());
    }
    return keys;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    if (const Section *found = findSection(section)) {
        const auto entry = found->firstEntry.constFind(Name{key});
        if (entry != found->firstEntry.cend())
            return found->entries[*entry].value.toString();
    }
    return defaultValue;
}

} // namespace markwell
