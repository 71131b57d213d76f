/*
 * Checks encodeConfig and decodeConfig against configuration files built byte by byte. ByteBuilder
 * writes little-endian 32-bit integers, one-byte flags and UTF-8 strings led by their byte count.
 * buildFile lays the RawFields down in stored order after the magic and reports where some fields
 * start, so tests can cut or patch the bytes there. fixtureSettings is the record the default
 * RawFields decode to, so tests check both directions: hand-built bytes decode to the record, and
 * the record encodes back to the same bytes. The later tests cover the optional configuration name
 * after the language file and the tagged records for newer settings that follow it.
 */
#include "ConfigCodec.h"

#include <QtTest>

#include <limits>

using namespace markwell;

namespace markwell {

// Lets QCOMPARE show both records when they differ.
char *toString(const StampSettings &s)
{
    // QCOMPARE finds this overload in the settings' own namespace and prints it when two records
    // differ. The colour is padded to six hex digits, so 0x00336699 prints as #336699.
    const StampFont &f = s.markFont;
    const QString text =
        QStringLiteral("{type %1, picture \"%2\", text \"%3\", font \"%4\" %5 #%6 b%7 i%8 u%9 s%10, "
                       "position %11, x \"%12\" from %13, y \"%14\" from %15, marker %16/%17, dest %18, "
                       "folder \"%19\", exists %20, page %21, format %22, quality %23, language \"%24\"}")
            .arg(qint32(s.markType))
            .arg(s.markImagePath, s.markText, f.face)
            .arg(f.pointSize)
            .arg(f.color, 6, 16, QLatin1Char('0'))
            .arg(int(f.bold))
            .arg(int(f.italic))
            .arg(int(f.underline))
            .arg(int(f.strikeOut))
            .arg(qint32(s.positionType))
            .arg(s.xOffsetText)
            .arg(qint32(s.xOffsetFrom))
            .arg(s.yOffsetText)
            .arg(qint32(s.yOffsetFrom))
            .arg(s.markLeft)
            .arg(s.markTop)
            .arg(qint32(s.destMode))
            .arg(s.customFolder)
            .arg(qint32(s.ifExists))
            .arg(qint32(s.outputPage))
            .arg(qint32(s.outputFormat))
            .arg(s.jpegQuality)
            .arg(s.languageFile);
    return QTest::toString(text);
}

} // namespace markwell

namespace {

// Builds configuration bytes by hand, so the fixtures do not depend on the encoder.
class ByteBuilder
{
public:
    ByteBuilder &raw(QByteArrayView bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }

    ByteBuilder &int32(qint32 value)
    {
        // Cast to unsigned so the shifts are defined for negative values. The low byte goes first,
        // so 0x00336699 is written 99 66 33 00 and -1 as four FF bytes.
        const auto bits = static_cast<quint32>(value);
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.append(static_cast<char>((bits >> shift) & 0xFF));
        return *this;
    }

    ByteBuilder &flag(quint8 value)
    {
        m_bytes.append(static_cast<char>(value));
        return *this;
    }

    // No terminator follows: "Grüße" is written as the length 7 and its seven UTF-8 bytes, and an
    // empty string is just four zero bytes.
    ByteBuilder &string(QByteArrayView utf8) { return int32(static_cast<qint32>(utf8.size())).raw(utf8); }

    qsizetype size() const { return m_bytes.size(); }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The stored form of every field, as raw values.
struct RawFields
{
    // The defaults are the stored codes fixtureSettings reads: markType 1 as Text, positionType 0
    // as Absolute, both from-fields 1 as Right and Bottom, outputFormat 5 as Png.
    qint32 markType = 1;
    QByteArray markImagePath = "/pics/logo.png";
    // The final e is written as \x65 because a plain e right after \x9F would be taken into that
    // hex escape.
    QByteArray markText = "Gr\xC3\xBC\xC3\x9F\x65"; // "Grüße"
    QByteArray face = "\xE5\xAE\x8B\xE4\xBD\x93";   // "宋体"
    qint32 pointSize = 14;
    qint32 color = 0x00336699;
    quint8 bold = 1, italic = 0, underline = 0, strikeOut = 1;
    qint32 positionType = 0;
    QByteArray xOffsetText = "-15";
    QByteArray yOffsetText = "42";
    qint32 xOffsetFrom = 1;
    qint32 yOffsetFrom = 1;
    qint32 markLeft = 33;
    qint32 markTop = 120;
    // One flag set per group: customDir gives Custom and skip gives Skip.
    quint8 origDir = 0, customDir = 1;
    QByteArray customFolder = "/srv/out";
    quint8 overwrite = 0, skip = 1, ask = 0;
    // The page is stored as an identity number, not as the enum; the pageIdentity tests cover the
    // mapping.
    qint32 page = fileFormatPageIdentity;
    qint32 outputFormat = 5;
    qint32 jpegQuality = 37;
    QByteArray languageFile = "/opt/markwell/languages/deutsch.ini";
};

// Where some fields begin in a built file.
struct FieldOffsets
{
    qsizetype markImagePath = 0;
    qsizetype markText = 0;
    qsizetype bold = 0;
    qsizetype ask = 0;
    qsizetype languageFile = 0;
};

// Field order must match the decoder exactly. With every string empty this gives 89 bytes: 8 of
// magic, 4 for the type, 4 for each of seven string lengths, 8 for size and colour, 4 font flags,
// 4 for the position type, 16 for the two from-fields and the place, 5 group flags and 12 for
// page, format and quality.
QByteArray buildFile(const RawFields &f, FieldOffsets *offsets = nullptr)
{
    FieldOffsets at;
    ByteBuilder b;
    b.raw("ORBISCNF").int32(f.markType);
    // Each offset is taken before its field is written, so cutting the file there leaves that
    // field out entirely. For the defaults the picture path starts at 12 and the language file at
    // 125, in a 164-byte file.
    at.markImagePath = b.size();
    b.string(f.markImagePath);
    at.markText = b.size();
    b.string(f.markText).string(f.face).int32(f.pointSize).int32(f.color);
    at.bold = b.size();
    b.flag(f.bold).flag(f.italic).flag(f.underline).flag(f.strikeOut);
    b.int32(f.positionType).string(f.xOffsetText).string(f.yOffsetText);
    b.int32(f.xOffsetFrom).int32(f.yOffsetFrom).int32(f.markLeft).int32(f.markTop);
    b.flag(f.origDir).flag(f.customDir).string(f.customFolder);
    b.flag(f.overwrite).flag(f.skip);
    at.ask = b.size();
    b.flag(f.ask);
    b.int32(f.page).int32(f.outputFormat).int32(f.jpegQuality);
    at.languageFile = b.size();
    b.string(f.languageFile);
    // The offsets are handed out only when asked for.
    if (offsets)
        *offsets = at;
    return b.bytes();
}

// The record that the default RawFields stand for.
StampSettings fixtureSettings()
{
    StampSettings s;
    s.markType = MarkType::Text;
    s.markImagePath = QStringLiteral("/pics/logo.png");
    s.markText = QStringLiteral("Grüße");
    s.markFont = {QStringLiteral("宋体"), 14, 0x00336699, true, false, false, true};
    s.positionType = PositionType::Absolute;
    s.xOffsetText = QStringLiteral("-15");
    s.yOffsetText = QStringLiteral("42");
    s.xOffsetFrom = XOffsetFrom::Right;
    s.yOffsetFrom = YOffsetFrom::Bottom;
    s.markLeft = 33;
    s.markTop = 120;
    s.destMode = DestMode::Custom;
    s.customFolder = QStringLiteral("/srv/out");
    s.ifExists = IfExists::Skip;
    s.outputPage = OutputPage::FileFormat;
    s.outputFormat = OutputFormat::Png;
    s.jpegQuality = 37;
    s.languageFile = QStringLiteral("/opt/markwell/languages/deutsch.ini");
    return s;
}

RawFields emptyStringFields()
{
    RawFields f;
    // All seven strings are cleared, and the flags and page are changed so the same file reads as
    // Original, Ask and Reactions, as emptyStringSettings expects.
    f.markImagePath = f.markText = f.face = f.xOffsetText = f.yOffsetText = f.customFolder = f.languageFile = {};
    f.origDir = 1;
    f.customDir = 0;
    f.skip = 0;
    f.ask = 1;
    f.page = reactionsPageIdentity;
    return f;
}

StampSettings emptyStringSettings()
{
    StampSettings s = fixtureSettings();
    s.markImagePath = s.markText = s.markFont.face = s.xOffsetText = s.yOffsetText = s.customFolder = s.languageFile =
        QString();
    s.destMode = DestMode::Original;
    s.ifExists = IfExists::Ask;
    s.outputPage = OutputPage::Reactions;
    return s;
}

} // namespace

class TestConfigCodec : public QObject
{
    Q_OBJECT

private slots:
    void handBuiltFileMatchesRecord_data();
    void handBuiltFileMatchesRecord();
    void allEmptyStringsMakeAn89ByteFile();
    void roundTrip_data();
    void roundTrip();
    void listCodesAreKeptAsStored();
    void flagGroups_data();
    void flagGroups();
    void pageIdentity_data();
    void pageIdentity();
    void writtenPageIdentitiesAreDistinctAndAboveOne();
    void fileEndingBeforeLanguageFileLoads();
    void everyOtherShorterFileIsRejected();
    void badStringLength_data();
    void badStringLength();
    void badMagic_data();
    void badMagic();
    void trailingBytesAreIgnored();
    void configurationNameAfterTheLastField_data();
    void configurationNameAfterTheLastField();
    void configurationNameIsWrittenOnlyWhenGiven();
    void newerSettingsFollowTheName();
    void damagedTrailerIsRefused_data();
    void damagedTrailerIsRefused();
};

void TestConfigCodec::handBuiltFileMatchesRecord_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<StampSettings>("settings");

    // One row exercises the empty-string lengths, the other non-ASCII text and every field set.
    QTest::addRow("every string empty") << buildFile(emptyStringFields()) << emptyStringSettings();
    QTest::addRow("every field set, non-ASCII text") << buildFile(RawFields{}) << fixtureSettings();
}

void TestConfigCodec::handBuiltFileMatchesRecord()
{
    QFETCH(QByteArray, bytes);
    QFETCH(StampSettings, settings);

    const ConfigDecodeResult decoded = decodeConfig(bytes);
    QCOMPARE(decoded.error, ConfigDecodeError::None);
    QCOMPARE(decoded.settings, settings);
    // Encoding must give back these exact bytes, so the encoder has to write each flag group as a
    // single byte of 1, as both fixtures store them.
    QCOMPARE(encodeConfig(settings), bytes);
}

void TestConfigCodec::allEmptyStringsMakeAn89ByteFile()
{
    // The 89 bytes are the fixed parts counted in buildFile plus seven zero string lengths.
    QCOMPARE(encodeConfig(emptyStringSettings()).size(), 89);
}

void TestConfigCodec::roundTrip_data()
{
    QTest::addColumn<StampSettings>("settings");

    QTest::addRow("defaults") << StampSettings{};

    StampSettings changed;
    changed.markType = MarkType::Text;
    changed.markImagePath = QStringLiteral("/home/zoë/Bilder/stempel ü.png");
    changed.markText = QStringLiteral("© 2024 Δοκιμή — 試験");
    changed.markFont = {QStringLiteral("Noto Serif CJK SC"), 48, 0x00FF8001, true, false, false, true};
    changed.positionType = PositionType::Absolute;
    // Offset texts are stored as strings, so text that is not a plain number must come back
    // unchanged.
    changed.xOffsetText = QStringLiteral("  -7x");
    changed.yOffsetText = QStringLiteral("١٢");
    changed.xOffsetFrom = XOffsetFrom::Right;
    changed.yOffsetFrom = YOffsetFrom::Bottom;
    changed.markLeft = -4;
    changed.markTop = 187;
    changed.destMode = DestMode::Custom;
    changed.customFolder = QStringLiteral("../ausgabe/größe");
    changed.ifExists = IfExists::Skip;
    changed.outputPage = OutputPage::FileFormat;
    changed.outputFormat = OutputFormat::Png;
    changed.jpegQuality = 37;
    changed.languageFile = QStringLiteral("/opt/markwell/languages/中文.ini");
    QTest::addRow("every field changed") << changed;

    // The later rows reuse changed with a few more fields altered each time.
    changed.outputPage = OutputPage::Reactions;
    changed.ifExists = IfExists::Overwrite;
    changed.markFont.color = 0x00FFFFFF;
    QTest::addRow("reactions page, overwrite") << changed;

    changed.outputPage = OutputPage::DestFolder;
    changed.destMode = DestMode::Original;
    changed.ifExists = IfExists::Ask;
    QTest::addRow("destination page, original folder, ask") << changed;
}

void TestConfigCodec::roundTrip()
{
    QFETCH(StampSettings, settings);

    // Round trips cover records never built by hand: non-ASCII paths, a negative place and every
    // enum changed.
    const ConfigDecodeResult decoded = decodeConfig(encodeConfig(settings));
    QCOMPARE(decoded.error, ConfigDecodeError::None);
    QCOMPARE(decoded.settings, settings);
}

void TestConfigCodec::listCodesAreKeptAsStored()
{
    RawFields f;
    // Codes outside the enums are kept as the raw numbers and encoded back to the same bytes;
    // nothing is clamped, jpegQuality 150 included.
    f.markType = 7;
    f.positionType = -1;
    f.xOffsetFrom = 2;
    f.yOffsetFrom = std::numeric_limits<qint32>::min();
    f.outputFormat = 60;
    f.jpegQuality = 150;
    f.markLeft = -20;
    f.color = static_cast<qint32>(0xFF000000);
    const QByteArray bytes = buildFile(f);

    const ConfigDecodeResult decoded = decodeConfig(bytes);
    QCOMPARE(decoded.error, ConfigDecodeError::None);
    const StampSettings &s = decoded.settings;
    QCOMPARE(static_cast<qint32>(s.markType), 7);
    QCOMPARE(static_cast<qint32>(s.positionType), -1);
    QCOMPARE(static_cast<qint32>(s.xOffsetFrom), 2);
    QCOMPARE(static_cast<qint32>(s.yOffsetFrom), std::numeric_limits<qint32>::min());
    QCOMPARE(static_cast<qint32>(s.outputFormat), 60);
    QCOMPARE(s.jpegQuality, 150);
    QCOMPARE(s.markLeft, -20);
    // The colour is compared unsigned, with its high byte kept.
    QCOMPARE(s.markFont.color, 0xFF000000u);
    QCOMPARE(encodeConfig(s), bytes);
}

void TestConfigCodec::flagGroups_data()
{
    QTest::addColumn<QByteArray>("destFlags");   // original, custom
    QTest::addColumn<QByteArray>("existsFlags"); // overwrite, skip, ask
    QTest::addColumn<DestMode>("destMode");
    QTest::addColumn<IfExists>("ifExists");

    // Within a group the last non-zero byte decides; with none set, the first destination choice
    // and the last exists choice are taken.
    QTest::addRow("one flag each: first choices")
        << QByteArray("\1\0", 2) << QByteArray("\1\0\0", 3) << DestMode::Original << IfExists::Overwrite;
    QTest::addRow("one flag each: later choices")
        << QByteArray("\0\1", 2) << QByteArray("\0\1\0", 3) << DestMode::Custom << IfExists::Skip;
    QTest::addRow("any non-zero byte is set")
        << QByteArray("\0\xFF", 2) << QByteArray("\0\0\x80", 3) << DestMode::Custom << IfExists::Ask;
    QTest::addRow("all set: last wins") << QByteArray("\1\1", 2) << QByteArray("\1\1\1", 3) << DestMode::Custom
                                        << IfExists::Ask;
    QTest::addRow("first two set: second wins")
        << QByteArray("\1\1", 2) << QByteArray("\1\1\0", 3) << DestMode::Custom << IfExists::Skip;
    QTest::addRow("first and last set: last wins")
        << QByteArray("\1\0", 2) << QByteArray("\1\0\1", 3) << DestMode::Original << IfExists::Ask;
    QTest::addRow("none set: default choices")
        << QByteArray("\0\0", 2) << QByteArray("\0\0\0", 3) << DestMode::Original << IfExists::Ask;
}

void TestConfigCodec::flagGroups()
{
    QFETCH(QByteArray, destFlags);
    QFETCH(QByteArray, existsFlags);
    QFETCH(DestMode, destMode);
    QFETCH(IfExists, ifExists);

    RawFields f;
    // Through quint8 so \xFF becomes 255 rather than a negative char.
    f.origDir = static_cast<quint8>(destFlags[0]);
    f.customDir = static_cast<quint8>(destFlags[1]);
    f.overwrite = static_cast<quint8>(existsFlags[0]);
    f.skip = static_cast<quint8>(existsFlags[1]);
    f.ask = static_cast<quint8>(existsFlags[2]);

    const ConfigDecodeResult decoded = decodeConfig(buildFile(f));
    QCOMPARE(decoded.error, ConfigDecodeError::None);
    QCOMPARE(decoded.settings.destMode, destMode);
    QCOMPARE(decoded.settings.ifExists, ifExists);
}

void TestConfigCodec::pageIdentity_data()
{
    QTest::addColumn<qint32>("stored");
    QTest::addColumn<OutputPage>("page");

    // Outside the three identities, 1 and every negative number read as Reactions, and 0 and every
    // other positive number as DestFolder.
    QTest::addRow("0") << 0 << OutputPage::DestFolder;
    QTest::addRow("1") << 1 << OutputPage::Reactions;
    QTest::addRow("-5") << -5 << OutputPage::Reactions;
    QTest::addRow("lowest") << std::numeric_limits<qint32>::min() << OutputPage::Reactions;
    QTest::addRow("2") << 2 << OutputPage::DestFolder;
    QTest::addRow("12345") << 12345 << OutputPage::DestFolder;
    QTest::addRow("highest") << std::numeric_limits<qint32>::max() << OutputPage::DestFolder;
    QTest::addRow("destination identity") << destFolderPageIdentity << OutputPage::DestFolder;
    QTest::addRow("reactions identity") << reactionsPageIdentity << OutputPage::Reactions;
    QTest::addRow("file format identity") << fileFormatPageIdentity << OutputPage::FileFormat;
}

void TestConfigCodec::pageIdentity()
{
    QFETCH(qint32, stored);
    QFETCH(OutputPage, page);

    // The mapping is checked both directly and through a whole decoded file.
    QCOMPARE(pageFromIdentity(stored), page);

    RawFields f;
    f.page = stored;
    const ConfigDecodeResult decoded = decodeConfig(buildFile(f));
    QCOMPARE(decoded.error, ConfigDecodeError::None);
    QCOMPARE(decoded.settings.outputPage, page);
}

void TestConfigCodec::writtenPageIdentitiesAreDistinctAndAboveOne()
{
    const QList<OutputPage> pages = {OutputPage::DestFolder, OutputPage::Reactions, OutputPage::FileFormat};
    QSet<qint32> seen;
    for (OutputPage page : pages) {
        // Qualified because inside this class the slot named pageIdentity would hide the free
        // function.
        const qint32 identity = ::markwell::pageIdentity(page);
        // Every identity written must be above 1, clear of the 0 and 1 that read as fixed pages,
        // distinct from the others, and must read back as its page.
        QVERIFY(identity > 1);
        QVERIFY(!seen.contains(identity));
        seen.insert(identity);
        QCOMPARE(pageFromIdentity(identity), page);
    }
}

void TestConfigCodec::fileEndingBeforeLanguageFileLoads()
{
    FieldOffsets at;
    const QByteArray bytes = buildFile(RawFields{}, &at);

    // A file ending where the language file's length would start is accepted, with the language
    // file empty.
    const ConfigDecodeResult decoded = decodeConfig(bytes.first(at.languageFile));
    QCOMPARE(decoded.error, ConfigDecodeError::None);
    StampSettings expected = fixtureSettings();
    expected.languageFile.clear();
    QCOMPARE(decoded.settings, expected);
}

// A missing string reads as empty, but every fixed-width field needs its bytes, so the
// only shorter file that loads is the one ending where the language file begins. A
// file ending where the picture path begins is refused: the font size and everything
// after it are missing.
void TestConfigCodec::everyOtherShorterFileIsRejected()
{
    FieldOffsets at;
    const QByteArray bytes = buildFile(RawFields{}, &at);

    // For the defaults this tries every length from 0 to 163 except 125.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        if (length == at.languageFile)
            continue;
        const ConfigDecodeResult decoded = decodeConfig(bytes.first(length));
        // Under eight bytes the magic is incomplete, so BadMagic; anything longer is Corrupt. Each
        // refused length must leave the default record.
        const ConfigDecodeError expected = length < 8 ? ConfigDecodeError::BadMagic : ConfigDecodeError::Corrupt;
        if (decoded.error != expected)
            QFAIL(qPrintable(QStringLiteral("a file cut to %1 bytes was not refused").arg(length)));
        QCOMPARE(decoded.settings, StampSettings{});
    }
}

void TestConfigCodec::badStringLength_data()
{
    QTest::addColumn<bool>("languageFile"); // else the picture path, the first string
    QTest::addColumn<qint32>("length");
    QTest::addColumn<ConfigDecodeError>("error");

    // Three bytes of text follow the length in each case.
    QTest::addRow("last string, exact fit") << true << 3 << ConfigDecodeError::None;
    QTest::addRow("last string, one past the end") << true << 4 << ConfigDecodeError::Corrupt;
    QTest::addRow("last string, negative") << true << -1 << ConfigDecodeError::Corrupt;
    QTest::addRow("last string, huge") << true << 0x7FFFFFFF << ConfigDecodeError::Corrupt;
    QTest::addRow("first string, negative")
        << false << std::numeric_limits<qint32>::min() << ConfigDecodeError::Corrupt;
    QTest::addRow("first string, huge") << false << 0x7FFFFFFF << ConfigDecodeError::Corrupt;
}

void TestConfigCodec::badStringLength()
{
    QFETCH(bool, languageFile);
    QFETCH(qint32, length);
    QFETCH(ConfigDecodeError, error);

    FieldOffsets at;
    const QByteArray whole = buildFile(RawFields{}, &at);
    const qsizetype start = languageFile ? at.languageFile : at.markImagePath;
    // Keeps the file up to the chosen string, then writes the length under test followed by three
    // bytes.
    const QByteArray bytes = ByteBuilder().raw(whole.first(start)).int32(length).raw("abc").bytes();

    const ConfigDecodeResult decoded = decodeConfig(bytes);
    QCOMPARE(decoded.error, error);
    // Only the exact fit loads, and its string reads as those three bytes.
    if (decoded.ok())
        QCOMPARE(decoded.settings.languageFile, QStringLiteral("abc"));
    else
        QCOMPARE(decoded.settings, StampSettings{});
}

void TestConfigCodec::badMagic_data()
{
    const QByteArray valid = buildFile(RawFields{});
    QTest::addColumn<QByteArray>("bytes");

    QTest::addRow("empty") << QByteArray();
    QTest::addRow("seven bytes of the magic") << QByteArray("ORBISCN");
    // sliced(8) keeps everything after the magic, so only the magic differs from a valid file.
    QTest::addRow("lower case") << QByteArray("orbiscnf") + valid.sliced(8);
    QTest::addRow("last byte differs") << QByteArray("ORBISCNG") + valid.sliced(8);
    // The magic must start at byte 0; a valid file shifted by one byte is refused.
    QTest::addRow("magic one byte late") << QByteArray(" ") + valid;
}

void TestConfigCodec::badMagic()
{
    QFETCH(QByteArray, bytes);

    const ConfigDecodeResult decoded = decodeConfig(bytes);
    QCOMPARE(decoded.error, ConfigDecodeError::BadMagic);
    QCOMPARE(decoded.settings, StampSettings{});
}

void TestConfigCodec::trailingBytesAreIgnored()
{
    // The four FF bytes read as a length of -1 where a name would start; as with the
    // negative-length name row, the name is then dropped and the file still loads.
    const QByteArray bytes = buildFile(RawFields{}) + QByteArray("\xFF\xFF\xFF\xFFtrailing", 12);

    const ConfigDecodeResult decoded = decodeConfig(bytes);
    QCOMPARE(decoded.error, ConfigDecodeError::None);
    QCOMPARE(decoded.settings, fixtureSettings());
}

void TestConfigCodec::configurationNameAfterTheLastField_data()
{
    QTest::addColumn<QByteArray>("trailer");
    QTest::addColumn<QString>("name");

    // The name after the language file is optional. When it is cut, too long or has a negative
    // length it reads as empty and the settings still load, and bytes after a whole name are
    // passed over.
    QTest::addRow("none, as files were always written") << QByteArray() << QString();
    QTest::addRow("a name") << ByteBuilder().string("Holiday").bytes() << QStringLiteral("Holiday");
    QTest::addRow("a name in UTF-8") << ByteBuilder().string("\xE5\x81\x87\xE6\x9C\x9F").bytes()
                                     << QStringLiteral("假期");
    QTest::addRow("an empty name") << ByteBuilder().string("").bytes() << QString();
    QTest::addRow("a name, then fields of a later version")
        << ByteBuilder().string("Home").int32(7).string("later").bytes() << QStringLiteral("Home");
    QTest::addRow("cut inside the length") << QByteArray("\x05\x00", 2) << QString();
    QTest::addRow("length past the end") << ByteBuilder().int32(50).raw("short").bytes() << QString();
    QTest::addRow("negative length") << ByteBuilder().int32(-1).raw("name").bytes() << QString();
}

void TestConfigCodec::configurationNameAfterTheLastField()
{
    QFETCH(QByteArray, trailer);
    QFETCH(QString, name);

    // Whatever follows the language file, the settings read as they always did.
    const ConfigDecodeResult decoded = decodeConfig(buildFile(RawFields{}) + trailer);
    QCOMPARE(decoded.error, ConfigDecodeError::None);
    QCOMPARE(decoded.settings, fixtureSettings());
    QCOMPARE(decoded.configurationName, name);
}

void TestConfigCodec::configurationNameIsWrittenOnlyWhenGiven()
{
    const QByteArray plain = encodeConfig(fixtureSettings());
    QCOMPARE(plain, buildFile(RawFields{}));

    // A named file is the plain file with the name after it, so a reader that stops at
    // the language file reads exactly the plain file.
    const QByteArray named = encodeConfig(fixtureSettings(), QStringLiteral("Holiday"));
    // The name is stored as one more length-led string after the language file.
    QCOMPARE(named, plain + ByteBuilder().string("Holiday").bytes());
    QCOMPARE(decodeConfig(named).configurationName, QStringLiteral("Holiday"));
    QCOMPARE(decodeConfig(named).settings, fixtureSettings());
}

// Newer settings go in a trailer after the name, which an older reader never reaches,
// and records a reader does not know are passed over.
void TestConfigCodec::newerSettingsFollowTheName()
{
    StampSettings settings = fixtureSettings();
    settings.jpegQualityFromSource = true;
    const QByteArray bytes = encodeConfig(settings);
    const QByteArray plain = encodeConfig(fixtureSettings());
    // Newer settings make the encoder write an empty name, four zero bytes, before its records, so
    // an older reader sees a plain file with no name.
    QVERIFY(bytes.startsWith(plain + ByteBuilder().string("").bytes()));
    QCOMPARE(decodeConfig(bytes).settings, settings);
    QCOMPARE(decodeConfig(bytes).configurationName, QString());

    const QByteArray named = encodeConfig(settings, QStringLiteral("Proofs"));
    QCOMPARE(decodeConfig(named).configurationName, QStringLiteral("Proofs"));
    QCOMPARE(decodeConfig(named).settings, settings);

    StampSettings withEffects = settings;
    withEffects.effects.scaleTo = StampScale::ShorterEdge;
    withEffects.effects.scalePercent = 15;
    withEffects.effects.opacity = 40;
    withEffects.effects.rotation = -33.25;
    withEffects.effects.tiled = true;
    withEffects.effects.tileStaggered = true;
    withEffects.effects.outline = true;
    withEffects.effects.outlineColor = 0x123456;
    withEffects.effects.shadow = true;
    withEffects.effects.shadowOffsetY = -7;
    QCOMPARE(decodeConfig(encodeConfig(withEffects)).settings, withEffects);
    // Settings of switched-off effects are not stored: such a file is the plain one.
    StampSettings idle = fixtureSettings();
    idle.effects.outlineColor = 0x123456;
    idle.effects.tileSpacing = 80;
    // With no newer setting in use nothing follows the language file, not even the empty name.
    QCOMPARE(encodeConfig(idle), plain);

    // A WebP result is stored beyond the original field, which holds the format an
    // older reader comes nearest with; a format from a newer version leaves that.
    for (const bool lossless : {false, true}) {
        StampSettings webp = fixtureSettings();
        webp.outputFormat = OutputFormat::WebP;
        webp.webpLossless = lossless;
        const QByteArray webpBytes = encodeConfig(webp);
        QCOMPARE(decodeConfig(webpBytes).settings, webp);
        StampSettings older = fixtureSettings();
        // The base field holds Png for a lossless WebP result and Jpeg for a lossy one, so the
        // file opens with the bytes of that older record.
        older.outputFormat = lossless ? OutputFormat::Png : OutputFormat::Jpeg;
        QVERIFY(webpBytes.startsWith(encodeConfig(older)));
        StampSettings newer = webp;
        newer.webpLossless = false;
        QByteArray future = encodeConfig(newer);
        // A record is a four-byte tag, a 32-bit length and its payload, so the payload starts 8
        // bytes after the tag.
        const qsizetype record = future.indexOf("OFMT");
        QVERIFY(record > 0);
        // 42 is a format this reader doesn't know, so the base field's Jpeg is used instead.
        future[record + 8] = 42;
        QCOMPARE(decodeConfig(future).settings.outputFormat, OutputFormat::Jpeg);
    }

    // The plain file, the empty name and "MWEX" take up plain.size() + 8 bytes; the rest of bytes
    // are the records. An unknown "ZZZZ" record of three bytes placed before them must change
    // nothing.
    const QByteArray unknownFirst = plain + ByteBuilder().string("").bytes() + "MWEX" + "ZZZZ" +
                                    ByteBuilder().int32(3).bytes() + "abc" + bytes.mid(plain.size() + 4 + 4);
    QCOMPARE(decodeConfig(unknownFirst).settings, settings);
}

void TestConfigCodec::damagedTrailerIsRefused_data()
{
    QTest::addColumn<QByteArray>("trailer");
    // Unlike a damaged name, a damaged record makes the whole file Corrupt. The rows cover a tag
    // cut after two bytes, a length past the end or negative, and known tags with a payload size
    // they don't take.
    QTest::addRow("cut in a record's head") << QByteArray("MWEXJQ");
    QTest::addRow("length past the end") << QByteArray("MWEXJQSR") + ByteBuilder().int32(9).bytes() + '\1';
    QTest::addRow("negative length") << QByteArray("MWEXJQSR") + ByteBuilder().int32(-1).bytes();
    QTest::addRow("known record of the wrong size") << QByteArray("MWEXJQSR") + ByteBuilder().int32(2).bytes() + "\1\1";
    QTest::addRow("output format of the wrong size") << QByteArray("MWEXOFMT") + ByteBuilder().int32(1).bytes() + '\6';
    QTest::addRow("effects cut short") << QByteArray("MWEXEFCT") + ByteBuilder().int32(6).bytes() + "\1\0\0\0\1\0";
}

void TestConfigCodec::damagedTrailerIsRefused()
{
    QFETCH(QByteArray, trailer);
    const ConfigDecodeResult result =
        decodeConfig(encodeConfig(fixtureSettings()) + ByteBuilder().string("").bytes() + trailer);
    QCOMPARE(result.error, ConfigDecodeError::Corrupt);
    QCOMPARE(result.settings, StampSettings{});
}

QTEST_GUILESS_MAIN(TestConfigCodec)
#include "tst_ConfigCodec.moc"
