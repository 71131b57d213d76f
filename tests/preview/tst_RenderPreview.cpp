/*
 * Tests the preview path: how an image is sized to a 214 × 151 pane, the order in which a request
 * is refused, where an image or text stamp lands in the rendered picture, and that a failed load
 * gives nothing. Before every test, init writes a fresh 400 × 200 white item and a 40 × 20 red
 * stamp into a new temporary directory. pictureRequest builds a request over those two files, and
 * each test then alters it. RenderPreview takes the request, a path for its intermediate preview
 * file and the shared worker, and returns a result that tests as false when no picture is
 * produced. Tests also check that the preview file is gone afterwards.
 */
#include "RenderPreview.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace markwell;

class TestRenderPreview : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs init before every test function, so each test starts from a new directory and
    // newly written inputs.
    void init();
    void previewSizes_data();
    void previewSizes();
    void checks_data();
    void checks();
    void stampKeepsItsRelativePlace_data();
    void stampKeepsItsRelativePlace();
    void textStampIsDrawn();
    void nothingWhenAnInputDoesNotLoad_data();
    void nothingWhenAnInputDoesNotLoad();

private:
    // Resolves a bare file name inside the current temporary directory, so it only works once init
    // has created m_dir.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    PreviewRequest pictureRequest() const;

    // Replaced in each init, which deletes the previous directory and its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // One worker serves every RenderPreview call in the run.
    ImageWorker m_worker;
};

void TestRenderPreview::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The stamp is a tenth of the item in each direction, and both are saved as PNG.
    QImage item(400, 200, QImage::Format_RGB888);
    item.fill(Qt::white);
    QVERIFY(item.save(path("item.png")));
    QImage stamp(40, 20, QImage::Format_RGB888);
    stamp.fill(Qt::red);
    QVERIFY(stamp.save(path("stamp.png")));
}

PreviewRequest TestRenderPreview::pictureRequest() const
{
    PreviewRequest request;
    request.itemPath = path("item.png");
    request.settings.markImagePath = path("stamp.png");
    request.settings.markLeft = 160; // bottom-right of the box
    request.settings.markTop = 187;
    // The marker rectangle starts at the same point as markLeft and markTop, inside the 200 × 200
    // box at (8, 8).
    request.marker = QRect(160, 187, 47, 20);
    request.box = QRect(8, 8, 200, 200);
    // The same pane as previewSizes uses, so the 400 × 200 item renders at 214 × 107.
    request.paneSize = QSize(214, 151);
    return request;
}

void TestRenderPreview::previewSizes_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("expected");

    // Landscape images take the pane width and may overflow its height: 640 × 480 gives width 214
    // and height 480 × 214 / 640 = 160.5, truncated to 160. Portrait gives height 151 and width
    // 480 × 151 / 640 = 113.25, truncated to 113.
    QTest::addRow("landscape, taller than the pane") << QSize(640, 480) << QSize(214, 160);
    QTest::addRow("portrait") << QSize(480, 640) << QSize(113, 151);
    QTest::addRow("square follows the portrait rule") << QSize(1000, 1000) << QSize(151, 151);
    // Smaller images are scaled up too: 100 × 50 at 214 / 100 gives 214 × 107.
    QTest::addRow("small image enlarged") << QSize(100, 50) << QSize(214, 107);
    // These expectations need the ratio taken before multiplying. In floating point, 555 × (151 /
    // 555) lands just under 151 and truncates to 150, and 106 × (214 / 212) truncates to 106
    // rather than 107.
    QTest::addRow("quotient first, square") << QSize(555, 555) << QSize(150, 151);
    QTest::addRow("quotient first, landscape") << QSize(212, 106) << QSize(214, 106);
    // An empty size counts as square, so the height is the pane's 151 and the width is 0.
    QTest::addRow("nothing loaded") << QSize(0, 0) << QSize(0, 151);
}

void TestRenderPreview::previewSizes()
{
    QFETCH(QSize, image);
    QFETCH(QSize, expected);
    QCOMPARE(previewSize(image, QSize(214, 151)), expected);
}

void TestRenderPreview::checks_data()
{
    QTest::addColumn<PreviewRequest>("request");
    QTest::addColumn<QString>("message");
    QTest::addColumn<MessageIcon>("icon");

    // The rows share one request and each row strips one more input, so together they fix the
    // order of checks: item first, then the stamp picture, then the offsets.
    PreviewRequest request = pictureRequest();
    request.stampCoordsIntegersText = QStringLiteral("Offsets must be whole numbers.");
    request.settings.positionType = PositionType::Absolute;
    // With its trailing space, "5 " is not a whole number, so absolute positioning is refused with
    // the text the request carries in stampCoordsIntegersText.
    request.settings.xOffsetText = QStringLiteral("5 ");
    QTest::addRow("offsets") << request << "Offsets must be whole numbers." << MessageIcon::Error;
    request.settings.markImagePath.clear();
    QTest::addRow("then the stamp picture") << request << "Please set mark image." << MessageIcon::Information;
    request.itemPath.clear();
    QTest::addRow("first the item") << request << "Nothing to preview." << MessageIcon::Information;
    request = pictureRequest();
    // An empty message in this row means no refusal is expected.
    QTest::addRow("a good request") << request << "" << MessageIcon::Information;
}

void TestRenderPreview::checks()
{
    QFETCH(PreviewRequest, request);
    QFETCH(QString, message);
    QFETCH(MessageIcon, icon);

    const auto refusal = checkPreviewRequest(request);
    // The icon and text are checked only when a refusal came back.
    QCOMPARE(refusal.has_value(), !message.isEmpty());
    if (refusal) {
        QCOMPARE(refusal->text, message);
        QCOMPARE(refusal->icon, icon);
    }
}

void TestRenderPreview::stampKeepsItsRelativePlace_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QColor>("background");
    QTest::addRow("colour item") << QImage::Format_RGB888 << QColor(Qt::white);
    // A red pixel expected over this grey item shows that the stamp keeps its colour on a
    // greyscale picture.
    QTest::addRow("grey item") << QImage::Format_Grayscale8 << QColor(190, 190, 190);
}

void TestRenderPreview::stampKeepsItsRelativePlace()
{
    QFETCH(QImage::Format, format);
    QFETCH(QColor, background);
    // Overwrites the item from init with one of the row's format and colour, at the same 400 × 200
    // size.
    QImage item(400, 200, format);
    item.fill(background);
    QVERIFY(item.save(path("item.png")));

    const QString previewFile = path("markwell_preview.bmp");
    // A stale file at the preview path shows that the result does not come from old content, and
    // that the path is removed afterwards.
    QFile stale(previewFile);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();

    const auto picture = RenderPreview(pictureRequest(), previewFile, m_worker);
    QVERIFY(picture);
    // The item is scaled to the pane width, so its height is 200 × 214 / 400 = 107.
    QCOMPARE(picture->size(), QSize(214, 107));
    // The 40 x 20 stamp at the bottom-right of 400 x 200 covers the last tenth across
    // and the last tenth down, scaled with the image.
    QCOMPARE(picture->pixelColor(208, 103), QColor(Qt::red));
    // The stamp's edges fall near x 192.6 and y 96.3 in the preview, so (180, 103) lies left of
    // the stamp and (208, 80) above it; both show the background.
    QCOMPARE(picture->pixelColor(180, 103), background);
    QCOMPARE(picture->pixelColor(208, 80), background);
    QVERIFY(!QFile::exists(previewFile));
}

void TestRenderPreview::textStampIsDrawn()
{
    PreviewRequest request = pictureRequest();
    // A text mark with absolute offsets 0, 0 is expected at the picture's top-left, where the 50 ×
    // 30 area is sampled.
    request.settings.markType = MarkType::Text;
    request.settings.markText = QStringLiteral("MMMM");
    request.settings.markFont.pointSize = 40;
    request.settings.positionType = PositionType::Absolute;
    request.settings.xOffsetText = QStringLiteral("0");
    request.settings.yOffsetText = QStringLiteral("0");

    const auto picture = RenderPreview(request, path("markwell_preview.bmp"), m_worker);
    QVERIFY(picture);
    // Each pixel with lightness under 128 adds one, because the bool converts to 0 or 1; more than
    // 20 such pixels show that glyphs were drawn.
    int dark = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x)
            dark += picture->pixelColor(x, y).lightness() < 128;
    QVERIFY(dark > 20);
    // A point in the bottom-right, away from the text, keeps the item's white.
    QCOMPARE(picture->pixelColor(200, 100), QColor(Qt::white));
}

void TestRenderPreview::nothingWhenAnInputDoesNotLoad_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("stamp");

    // In each row one input does not exist and the other is the file init wrote.
    QTest::addRow("missing stamp picture") << "item.png"
                                           << "missing.png";
    QTest::addRow("missing item") << "missing.png"
                                  << "stamp.png";
}

void TestRenderPreview::nothingWhenAnInputDoesNotLoad()
{
    QFETCH(QString, item);
    QFETCH(QString, stamp);

    PreviewRequest request = pictureRequest();
    request.itemPath = path(item);
    request.settings.markImagePath = path(stamp);
    // A missing input gives a false result and leaves no preview file behind.
    QVERIFY(!RenderPreview(request, path("markwell_preview.bmp"), m_worker));
    QVERIFY(!QFile::exists(path("markwell_preview.bmp")));
}

QTEST_MAIN(TestRenderPreview)
#include "tst_RenderPreview.moc"
