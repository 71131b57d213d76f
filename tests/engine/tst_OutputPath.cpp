/*
 * Table-driven check of outputPath. Each row gives a source path, a destination mode, a custom
 * folder and an output format, and the slot compares the path built from them with the expected
 * one. Together the rows fix the naming rule: stamped_ plus the source's base name, placed in the
 * source's folder or in the custom folder joined with an added slash, and ending in the format's
 * own extension. With Original the source's extension stays, except for types that can be read but
 * not written, which get a writable one.
 */
#include "OutputPath.h"

#include <QTest>

using namespace markwell;

class TestOutputPath : public QObject
{
    Q_OBJECT

private slots:
    void path_data();
    void path();
};

void TestOutputPath::path_data()
{
    QTest::addColumn<QString>("source");
    // DestMode and OutputFormat serve as column types, so Qt's meta-type system must know them
    // before addColumn and QFETCH will take them.
    QTest::addColumn<DestMode>("destMode");
    QTest::addColumn<QString>("customFolder");
    QTest::addColumn<OutputFormat>("format");
    QTest::addColumn<QString>("expected");

    // With DestMode::Original the custom folder is ignored, so an empty one is enough; a chosen
    // JPEG format writes a lower-case .jpg even when the source used .JPG.
    QTest::addRow("original folder, JPEG")
        << "/pics/Beach.JPG" << DestMode::Original << "" << OutputFormat::Jpeg << "/pics/stamped_Beach.jpg";
    QTest::addRow("custom folder, PNG") << "/pics/Beach.JPG" << DestMode::Custom << "/out" << OutputFormat::Png
                                        << "/out/stamped_Beach.png";
    // The slash is added even when the folder already ends in one, so "/out/" gives "/out//".
    // Original keeps the extension's upper case, where a chosen format gives a lower-case one.
    QTest::addRow("custom folder with separator keeps case")
        << "/pics/Beach.JPG" << DestMode::Custom << "/out/" << OutputFormat::Original << "/out//stamped_Beach.JPG";
    QTest::addRow("no extension gets one")
        << "/pics/scan" << DestMode::Original << "" << OutputFormat::Tiff << "/pics/stamped_scan.tif";
    QTest::addRow("original format keeps extension")
        << "/pics/a.jpeg" << DestMode::Original << "" << OutputFormat::Original << "/pics/stamped_a.jpeg";
    QTest::addRow("long extension replaced")
        << "/pics/a.jpeg" << DestMode::Original << "" << OutputFormat::Jpeg << "/pics/stamped_a.jpg";
    // Only the last dot of the file name starts the extension, so "a.b.png" keeps "a.b" as its
    // base name.
    QTest::addRow("last dot only") << "/pics/a.b.png" << DestMode::Original << "" << OutputFormat::Photoshop
                                   << "/pics/stamped_a.b.psd";
    // A dot in a folder name is not an extension: "/pic.s/scan" has none, and the Tga format's
    // extension is appended.
    QTest::addRow("dot in folder, none in name")
        << "/pic.s/scan" << DestMode::Original << "" << OutputFormat::Tga << "/pic.s/stamped_scan.tga";
    // The prefix is added whatever the name already starts with, so stamping a stamped file gives
    // stamped_stamped_.
    QTest::addRow("prefix doubles") << "/pics/stamped_x.png" << DestMode::Original << "" << OutputFormat::Original
                                    << "/pics/stamped_stamped_x.png";
    // A custom folder of "./" is joined like any other, giving ".//stamped_a.png".
    QTest::addRow("default custom folder")
        << "/pics/a.png" << DestMode::Custom << "./" << OutputFormat::Original << ".//stamped_a.png";
    // Original for a type we read but cannot write: a PNG for a GIF, a JPEG for the
    // photo formats of phones.
    QTest::addRow("GIF becomes PNG") << "/pics/anim.GIF" << DestMode::Original << "" << OutputFormat::Original
                                     << "/pics/stamped_anim.png";
    QTest::addRow("HEIC becomes JPEG") << "/pics/IMG_1.HEIC" << DestMode::Custom << "/out" << OutputFormat::Original
                                       << "/out/stamped_IMG_1.jpg";
    QTest::addRow("AVIF becomes JPEG") << "/pics/a.avif" << DestMode::Original << "" << OutputFormat::Original
                                       << "/pics/stamped_a.jpg";
    QTest::addRow("JPEG XL becomes JPEG") << "/pics/a.jxl" << DestMode::Original << "" << OutputFormat::Original
                                          << "/pics/stamped_a.jpg";
    QTest::addRow("WebP stays WebP") << "/pics/a.webp" << DestMode::Original << "" << OutputFormat::Original
                                     << "/pics/stamped_a.webp";
    QTest::addRow("HEIF asked as TIFF") << "/pics/a.heif" << DestMode::Original << "" << OutputFormat::Tiff
                                        << "/pics/stamped_a.tif";
    // An extensionless name whose folder looks like a GIF gets nothing appended under Original,
    // unlike "no extension gets one", which asks for TIFF.
    QTest::addRow("dot in folder, gif-like") << "/pics.gif/scan" << DestMode::Original << ""
                                             << OutputFormat::Original << "/pics.gif/stamped_scan";
    // A source with no folder gives a result with no folder.
    QTest::addRow("bare file name") << "a.png" << DestMode::Original << "" << OutputFormat::Original << "stamped_a.png";
}

void TestOutputPath::path()
{
    QFETCH(QString, source);
    QFETCH(DestMode, destMode);
    QFETCH(QString, customFolder);
    QFETCH(OutputFormat, format);
    QFETCH(QString, expected);

    QCOMPARE(outputPath(source, destMode, customFolder, format), expected);
}

QTEST_GUILESS_MAIN(TestOutputPath)
#include "tst_OutputPath.moc"
