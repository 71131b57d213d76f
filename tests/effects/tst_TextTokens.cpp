// expandTokens and hasTokens: every token on a sample file, the metadata aliases and their
// fallbacks, escapes, what stays as written, and which tokens are reported missing.

#include "TextTokens.h"

#include <QHash>
#include <QTest>

using namespace markwell;

namespace {

using Metadata = QHash<QString, QString>;

Metadata sampleMetadata()
{
    return {
        {QStringLiteral("Exif.Image.Make"), QStringLiteral("Acme")},
        {QStringLiteral("Exif.Image.Model"), QStringLiteral("X100")},
        {QStringLiteral("Exif.Image.Artist"), QStringLiteral("Jane Doe")},
        {QStringLiteral("Exif.Image.Copyright"), QStringLiteral("(c) Jane Doe")},
        {QStringLiteral("Exif.Photo.DateTimeOriginal"), QStringLiteral("2023:04:05 06:07:08")},
        {QStringLiteral("Exif.Photo.ExposureTime"), QStringLiteral("1/250 s")},
        {QStringLiteral("Iptc.Application2.City"), QStringLiteral("Lyon")},
        {QStringLiteral("Xmp.dc.title"), QStringLiteral("{name} and {{year}}")},
    };
}

// Fixes path, size, modification time, counter and today's date so every file token has a known
// value; the metadata lookup returns std::nullopt for absent keys, the case the missing-token rows
// rely on.
TokenSource sampleSource(const Metadata &metadata)
{
    TokenSource source;
    source.path = QStringLiteral("/photos/Holiday 2023/beach.day.JPG");
    source.size = QSize(3000, 4000);
    source.modified = QDateTime(QDate(2024, 2, 3), QTime(23, 30));
    source.counter = 7;
    source.today = QDate(2025, 6, 1);
    // The hash is captured by value, so the lambda keeps its own copy after this function returns.
    source.metadata = [metadata](const QString &key) -> std::optional<QString> {
        const auto found = metadata.constFind(key);
        if (found == metadata.constEnd())
            return std::nullopt;
        return *found;
    };
    return source;
}

// Builds metadata from literal pairs, reading keys as Latin-1 and values as UTF-8 so non-ASCII
// values survive.
Metadata only(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    Metadata metadata;
    for (const auto &[key, value] : entries)
        metadata.insert(QString::fromLatin1(key), QString::fromUtf8(value));
    return metadata;
}

} // namespace

class TestTextTokens : public QObject
{
    Q_OBJECT

private slots:
    void expand_data();
    void expand();
    void fileName_data();
    void fileName();
    void missingFileFacts();
};

void TestTextTokens::expand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Metadata>("metadata");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("missing");
    // The expected result of hasTokens: rows with only escapes, unknown names or unclosed braces
    // expect false, while any real token in the text makes it true.
    QTest::addColumn<bool>("tokens");

    const Metadata sample = sampleMetadata();
    const QStringList none;

    QTest::addRow("file tokens") << "{name}.{ext} in {folder}" << sample << "beach.day.JPG in Holiday 2023" << none
                                 << true;
    QTest::addRow("size as it shows") << "{width}x{height}" << sample << "3000x4000" << none << true;
    QTest::addRow("modification date") << "{date}" << sample << "2024-02-03" << none << true;
    QTest::addRow("year of today") << "(c) {year}" << sample << "(c) 2025" << none << true;
    QTest::addRow("counter") << "#{counter}" << sample << "#7" << none << true;
    // The number after the colon is a zero-padded width from 1 to 12, so 7 at width 4 gives 0007;
    // widths 0, 13 and -1 are left as written, as the "unknown names stay" row shows.
    QTest::addRow("counter padded") << "{counter:4} {counter:1} {counter:12}" << sample << "0007 7 000000000007" << none
                                    << true;
    QTest::addRow("exif key, printed") << "{exif:Exif.Photo.ExposureTime}" << sample << "1/250 s" << none << true;
    QTest::addRow("iptc key") << "{exif:Iptc.Application2.City}" << sample << "Lyon" << none << true;
    QTest::addRow("taken") << "{taken}" << sample << "2023-04-05 06:07:08" << none << true;
    QTest::addRow("taken not in exif form") << "{taken}" << only({{"Exif.Photo.DateTimeOriginal", "2023-04-05T06:07"}})
                                            << "2023-04-05T06:07" << none << true;
    QTest::addRow("taken with a clock never set")
        << "{taken}" << only({{"Exif.Photo.DateTimeOriginal", "0000:00:00 00:00:00"}}) << "0000:00:00 00:00:00" << none
        << true;
    QTest::addRow("camera: make, then model") << "{camera}" << sample << "Acme X100" << none << true;
    // The model already begins with the make, which differs only in case here, so the make is not
    // repeated.
    QTest::addRow("camera: model starting with the make")
        << "{camera}" << only({{"Exif.Image.Make", "ACME"}, {"Exif.Image.Model", "Acme X100"}}) << "Acme X100" << none
        << true;
    QTest::addRow("camera: make alone") << "{camera}" << only({{"Exif.Image.Make", "Acme"}}) << "Acme" << none << true;
    QTest::addRow("artist from exif first")
        << "{artist}" << only({{"Exif.Image.Artist", "Jane"}, {"Iptc.Application2.Byline", "Ann"}}) << "Jane" << none
        << true;
    QTest::addRow("artist from iptc") << "{artist}"
                                      << only({{"Iptc.Application2.Byline", "Ann"}, {"Xmp.dc.creator", "Bo"}}) << "Ann"
                                      << none << true;
    // An empty Exif value is passed over as if it were absent, so the lookup falls through to XMP.
    QTest::addRow("artist from xmp, exif empty")
        << "{artist}" << only({{"Exif.Image.Artist", ""}, {"Xmp.dc.creator", "Bo, Cy"}}) << "Bo, Cy" << none << true;
    QTest::addRow("copyright from exif") << "{copyright}" << sample << "(c) Jane Doe" << none << true;
    QTest::addRow("copyright from iptc") << "{copyright}"
                                         << only({{"Iptc.Application2.Copyright", "Ann"}, {"Xmp.dc.rights", "Bo"}})
                                         << "Ann" << none << true;
    QTest::addRow("copyright from xmp") << "{copyright}" << only({{"Xmp.dc.rights", "Bo"}}) << "Bo" << none << true;

    // A missing tag expands to nothing and is listed once, however often it appears.
    QTest::addRow("missing tag reported once") << "f/{exif:Exif.Photo.FNumber}, {exif:Exif.Photo.FNumber}" << sample
                                               << "f/, " << QStringList{"{exif:Exif.Photo.FNumber}"} << true;
    // With no metadata, each alias expands to nothing and is reported as written, leaving only the
    // spaces and the expanded {name}.
    QTest::addRow("missing aliases in their written form")
        << "{taken} {camera} {artist} {copyright} {name}" << Metadata() << "    beach.day"
        << QStringList{"{taken}", "{camera}", "{artist}", "{copyright}"} << true;
    QTest::addRow("value inserted as it is")
        << "{exif:Xmp.dc.title}" << sample << "{name} and {{year}}" << none << true;

    // Doubled braces are escapes for single braces and form no token, so hasTokens is false.
    QTest::addRow("escaped braces") << "{{name}} }}{{" << sample << "{name} }{" << none << false;
    // The outer doubled braces give literal braces, and the middle {name} expands between them.
    QTest::addRow("escape around a token") << "{{{name}}}" << sample << "{beach.day}" << none << true;
    QTest::addRow("lone closing brace") << "a}b" << sample << "a}b" << none << false;
    QTest::addRow("unknown names stay") << "{hello} {Name} {exif:} {counter:0} {counter:13} {counter:-1}" << sample
                                        << "{hello} {Name} {exif:} {counter:0} {counter:13} {counter:-1}" << none
                                        << false;
    QTest::addRow("unknown name before a doubled brace") << "{hello}}" << sample << "{hello}}" << none << false;
    QTest::addRow("unclosed brace") << "50% {name" << sample << "50% {name" << none << false;
    // The unclosed brace stays literal, and scanning resumes so that the later token still
    // expands.
    QTest::addRow("unclosed brace before a token") << "{off {name}" << sample << "{off beach.day" << none << true;
    QTest::addRow("no tokens") << QStringLiteral("© Jane Doe — 100%") << sample << QStringLiteral("© Jane Doe — 100%")
                               << none << false;
    QTest::addRow("empty") << "" << sample << "" << none << false;
}

void TestTextTokens::expand()
{
    QFETCH(QString, text);
    QFETCH(Metadata, metadata);
    QFETCH(QString, expected);
    QFETCH(QStringList, missing);
    QFETCH(bool, tokens);

    QStringList reported;
    // Missing tokens are collected through the pointer, and the expected list fixes both their
    // order and that each appears once.
    QCOMPARE(expandTokens(text, sampleSource(metadata), &reported), expected);
    QCOMPARE(reported, missing);
    QCOMPARE(hasTokens(text), tokens);
}

void TestTextTokens::fileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    // Expected values join name, extension and folder with "|" as the template does: only the last
    // dot splits off the extension, a leading dot does not, and a file at the root has an empty
    // folder.
    QTest::addRow("last extension only") << "/a/b/archive.tar.gz"
                                         << "archive.tar|gz|b";
    QTest::addRow("no extension") << "/a/b/README"
                                  << "README||b";
    QTest::addRow("hidden file") << "/a/b/.hidden"
                                 << ".hidden||b";
    QTest::addRow("file at the root") << "/photo.png"
                                      << "photo|png|";
}

void TestTextTokens::fileName()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);

    TokenSource source;
    source.path = path;
    QStringList missing;
    // Only the path is set, yet no file token may be reported missing.
    QCOMPARE(expandTokens(QStringLiteral("{name}|{ext}|{folder}"), source, &missing), expected);
    QVERIFY(missing.isEmpty());
}

// A file whose size, date or metadata could not be read, and a run without a date.
void TestTextTokens::missingFileFacts()
{
    TokenSource source;
    source.path = QStringLiteral("/a/b.png");
    QStringList missing;
    // Unset size, modification time, today's date and metadata make their tokens expand to nothing
    // and be reported, while the counter, also unset, still expands to 001.
    QCOMPARE(
        expandTokens(QStringLiteral("{width}{height}{date}{year}{exif:Exif.Image.Make}-{counter:3}"), source, &missing),
        QStringLiteral("-001"));
    QCOMPARE(missing, (QStringList{"{width}", "{height}", "{date}", "{year}", "{exif:Exif.Image.Make}"}));
    // With no metadata lookup, {taken} also expands to nothing; the missing list is optional and
    // omitted here.
    QCOMPARE(expandTokens(QStringLiteral("{taken}"), source), QString());
}

// Token expansion needs no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestTextTokens)
#include "tst_TextTokens.moc"
