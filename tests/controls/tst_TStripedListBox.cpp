/*
 * Qt Test cases for TStripedListBox, checked through rendered pixels and public calls: stripe and
 * highlight colours, the clamped stripe-difference setter, text and icon placement, an icon cache
 * keyed by file extension, row geometry and scroll width, extension extraction, file drops with
 * filtering and the Delete key. makeList builds a shown list with a fixed palette and no focus, so
 * pixel colours can be predicted; render flushes pending events and grabs the viewport. inkColumns
 * finds text by its dark pixels, and CountingIconProvider paints each icon request in its own
 * colour, so the tests can tell which request a drawn icon came from. dragOnto sends synthetic
 * drag-enter and drop events to the viewport.
 */
#include "TStripedListBox.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using markwell::TStripedListBox;

namespace {

// Row height in pixels that the list is expected to use by default; the pixel probes and
// rowGeometry rely on it.
constexpr int rowHeight = 17;
// Highlight colour set by makeList; the selected-row expectations are derived from it.
const QColor highlight(5, 60, 200);

// Hands out a plain square of a new colour on every request and remembers what was asked for.
class CountingIconProvider : public QAbstractFileIconProvider
{
public:
    using QAbstractFileIconProvider::icon;

    // Records every file name it is asked about; the tests use the list of names to count cache
    // misses.
    QIcon icon(const QFileInfo &info) const override
    {
        asked.append(info.fileName());
        QPixmap square(16, 16);
        // The colour depends on the request's position: the first request gets colourOf(0), the
        // second colourOf(1).
        square.fill(colourOf(asked.size() - 1));
        return QIcon(square);
    }

    // Hue steps of 60 degrees, so requests 0 to 5 get six distinct fully saturated colours.
    static QColor colourOf(qsizetype request) { return QColor::fromHsv(int(request) * 60 % 360, 255, 255).toRgb(); }

    mutable QStringList asked;
};

class PaintCounter : public QObject
{
public:
    // Counts paint events that reach the watched object.
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets every event go on to the widget, so counting does not change
        // painting.
        return false;
    }
};

std::unique_ptr<TStripedListBox> makeList(const QStringList &items)
{
    auto list = std::make_unique<TStripedListBox>();
    // Fixed colours make the rendered pixels independent of the platform's style and theme.
    QPalette colours = list->palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Highlight, highlight);
    colours.setColor(QPalette::WindowText, Qt::black);
    colours.setColor(QPalette::HighlightedText, Qt::white);
    list->setPalette(colours);
    list->resize(320, 200);
    // Without the focus no row carries the style's focus frame, which would tint it.
    list->setFocusPolicy(Qt::NoFocus);
    list->addItems(items);
    list->show();
    // Without an exposed window the grabs would not show real painting, so the test run stops at
    // once.
    if (!QTest::qWaitForWindowExposed(list.get()))
        qFatal("list window not exposed");
    return list;
}

QImage render(TStripedListBox &list)
{
    // Lets queued updates, such as a repaint after a setter, happen before the viewport is
    // grabbed.
    QCoreApplication::processEvents();
    return list.viewport()->grab().toImage();
}

// Dark in every channel: text, not a stripe and not one of the test's bright icons.
bool isInk(QRgb pixel)
{
    // Each channel must be below 128; the white background, the grey stripes and the bright icon
    // colours all fail this test.
    return qRed(pixel) < 128 && qGreen(pixel) < 128 && qBlue(pixel) < 128;
}

// First and last column of a row band that holds dark (text) pixels; -1 when none.
std::pair<int, int> inkColumns(const QImage &image, int row)
{
    int first = -1;
    int last = -1;
    // Scans column by column and stops at the first dark pixel in a column, since one is enough to
    // count it as ink.
    for (int x = 0; x < image.width(); ++x) {
        for (int y = row * rowHeight; y < (row + 1) * rowHeight; ++y) {
            if (isInk(image.pixel(x, y))) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    // For example, text drawn from column 2 to 40 in row 0 gives {2, 40}.
    return {first, last};
}

QList<QUrl> urlsIn(const QString &folder, const QStringList &names)
{
    QList<QUrl> urls;
    for (const QString &name : names)
        urls.append(QUrl::fromLocalFile(folder + QLatin1Char('/') + name));
    return urls;
}

QStringList pathsIn(const QString &folder, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths.append(folder + QLatin1Char('/') + name);
    return paths;
}

// Sends a drag-enter and, when asked, the drop; returns whether the drag-enter was accepted
// and with which action.
std::pair<bool, Qt::DropAction> dragOnto(TStripedListBox &list, const QList<QUrl> &urls,
                                         Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction, bool drop = true)
{
    QMimeData data;
    data.setUrls(urls);
    // Both events use the point (5, 5), which falls on the first row of the viewport.
    QDragEnterEvent enter(QPoint(5, 5), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &enter);
    if (drop) {
        QDropEvent dropped(QPointF(5, 5), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &dropped);
    }
    // A refused drag-enter reads as false; the drop is still sent but is only checked through the
    // list's items.
    return {enter.isAccepted(), enter.dropAction()};
}

} // namespace

class TestStripedListBox : public QObject
{
    Q_OBJECT

private slots:
    void stripes_data();
    void stripes();
    void stripeDifferenceSetter_data();
    void stripeDifferenceSetter();
    void textPlacement_data();
    void textPlacement();
    void iconCachePerExtension();
    void iconRightToLeft();
    void rowGeometry();
    void extension_data();
    void extension();
    void drop_data();
    void drop();
    void refusedDrops();
    void deleteKey_data();
    void deleteKey();

private:
    QTemporaryDir m_dir;
};

void TestStripedListBox::stripes_data()
{
    QTest::addColumn<int>("difference");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QColor>("expected");

    // Difference 20 darkens even rows: 255 - 20 = 235 in each channel.
    QTest::addRow("first row is dark") << 20 << 0 << false << QColor(235, 235, 235);
    QTest::addRow("odd row keeps background") << 20 << 1 << false << QColor(Qt::white);
    QTest::addRow("even rows alternate") << 20 << 2 << false << QColor(235, 235, 235);
    QTest::addRow("no difference") << 0 << 0 << false << QColor(Qt::white);
    // A selected even row takes the highlight minus half the difference: (5, 60, 200) - 10 gives
    // (-5, 50, 190), and red clamps to 0.
    QTest::addRow("selected even row, half, clamped at 0") << 20 << 0 << true << QColor(0, 50, 190);
    // Half of 21 truncates to 10, giving the same colour as a difference of 20.
    QTest::addRow("selected even row, half truncated") << 21 << 2 << true << QColor(0, 50, 190);
    QTest::addRow("selected odd row is highlight") << 20 << 1 << true << highlight;
}

void TestStripedListBox::stripes()
{
    QFETCH(int, difference);
    QFETCH(int, row);
    QFETCH(bool, selected);
    QFETCH(QColor, expected);

    auto list = makeList({"a", "b", "c", "d"});
    list->SetMultiSelect(true);
    list->SetStripeDifference(difference);
    list->item(row)->setSelected(selected);

    const QImage image = render(*list);
    // The probe sits four pixels in from the right edge, in the middle of the row, away from any
    // text.
    QCOMPARE(image.pixelColor(image.width() - 4, row * rowHeight + rowHeight / 2), expected);
}

void TestStripedListBox::stripeDifferenceSetter_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("repainted");

    // Values are clamped to 0..255; setting the value already stored asks for no repaint.
    QTest::addRow("above range") << 300 << 255 << true;
    QTest::addRow("below range") << -5 << 0 << true;
    QTest::addRow("in range") << 20 << 20 << true;
    QTest::addRow("same value") << 10 << 10 << false;
}

void TestStripedListBox::stripeDifferenceSetter()
{
    QFETCH(int, value);
    QFETCH(int, stored);
    QFETCH(bool, repainted);

    auto list = makeList({"a"});
    // The stripe difference starts at 10, which the "same value" row depends on.
    QCOMPARE(list->StripeDifference(), 10);
    // Flushes the first paints before the counter is installed, so only paints caused by the
    // setter are counted.
    QCoreApplication::processEvents();
    PaintCounter counter;
    list->viewport()->installEventFilter(&counter);

    list->SetStripeDifference(value);
    QCoreApplication::processEvents();
    QCOMPARE(list->StripeDifference(), stored);
    QCOMPARE(counter.paints > 0, repainted);
}

void TestStripedListBox::textPlacement_data()
{
    QTest::addColumn<bool>("showIcons");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("margin");

    // Without icons the text starts about 2 pixels in; with icons 16 more pixels are kept free,
    // giving 18.
    QTest::addRow("without icons") << false << "H&&&&&&&&" << 2;
    QTest::addRow("icon room for a missing file") << true << "H&&&&&&&&" << 18;
    // This row's text is an existing folder path, created below before the list is built.
    QTest::addRow("icon room for a folder") << true << m_dir.filePath("H&&&&&&&&") << 18;
}

void TestStripedListBox::textPlacement()
{
    QFETCH(bool, showIcons);
    QFETCH(QString, text);
    QFETCH(int, margin);

    if (text.startsWith(QLatin1Char('/')))
        QVERIFY(QDir().mkpath(text));
    auto list = makeList({text});
    CountingIconProvider icons;
    list->setIconProvider(&icons);
    list->SetShowIcons(showIcons);

    const auto [first, last] = inkColumns(render(*list), 0);
    // The first ink is allowed up to three pixels past the margin to leave room for the glyph's
    // side bearing.
    QVERIFY2(first >= margin && first <= margin + 3, qPrintable(QString::number(first)));
    // Every "&" is drawn as itself: none is taken as a mnemonic marker.
    const QFontMetrics metrics(list->font());
    // If any "&" were hidden as a marker, the text would end before the width of all but the last
    // character.
    QVERIFY(last >= margin + metrics.horizontalAdvance(text.left(text.size() - 1)));
    // For a missing file and for a folder the provider is not asked, though room for the icon is
    // still kept.
    QVERIFY(icons.asked.isEmpty());
}

void TestStripedListBox::iconCachePerExtension()
{
    // Creates empty files; only the names and extensions matter to the icon cache.
    for (const QString name : {"a.JPG", "b.jpg", "c.jpg", "d.JPG"}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    auto list = makeList(pathsIn(m_dir.path(), {"a.JPG", "b.jpg", "c.jpg"}));
    CountingIconProvider icons;
    list->setIconProvider(&icons);

    render(*list);
    // With icons off the provider must not be asked at all.
    QVERIFY(icons.asked.isEmpty());

    list->SetShowIcons(true);
    QImage image = render(*list);
    // a.JPG and b.jpg differ in case, so they take two separate cache entries; c.jpg reuses the
    // entry made for b.jpg.
    QCOMPARE(icons.asked, QStringList({"a.JPG", "b.jpg"}));
    // Column 9, 8 pixels into the row, falls inside the 16-pixel icon drawn from the left edge.
    const auto iconPixel = [&image](int row) { return image.pixelColor(9, row * rowHeight + 8); };
    QCOMPARE(iconPixel(0), CountingIconProvider::colourOf(0));
    QCOMPARE(iconPixel(1), CountingIconProvider::colourOf(1));
    // Row 2 (c.jpg) shows the colour of request 1, proving the cached icon was reused.
    QCOMPARE(iconPixel(2), CountingIconProvider::colourOf(1));

    // The cache outlives the items.
    list->clear();
    list->addItems(pathsIn(m_dir.path(), {"d.JPG", "c.jpg"}));
    image = render(*list);
    // Both new items hit the extensions already cached, so no new request is made.
    QCOMPARE(icons.asked.size(), 2);
    QCOMPARE(iconPixel(0), CountingIconProvider::colourOf(0));
    QCOMPARE(iconPixel(1), CountingIconProvider::colourOf(1));
}

void TestStripedListBox::iconRightToLeft()
{
    QFile file(m_dir.filePath("rtl.png"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    auto list = makeList({file.fileName()});
    CountingIconProvider icons;
    list->setIconProvider(&icons);
    list->setLayoutDirection(Qt::RightToLeft);
    list->SetShowIcons(true);

    const QImage image = render(*list);
    // In right-to-left layout the icon covers columns width - 17 through width - 2; the last
    // column stays outside it.
    QCOMPARE(image.pixelColor(image.width() - 2, 8), CountingIconProvider::colourOf(0));
    QCOMPARE(image.pixelColor(image.width() - 17, 8), CountingIconProvider::colourOf(0));
    QVERIFY(image.pixelColor(image.width() - 1, 8) != CountingIconProvider::colourOf(0));
    const auto [first, last] = inkColumns(image, 0);
    // The text must end at least 18 pixels from the right, clear of the icon and its margin.
    QVERIFY(last <= image.width() - 1 - 18);
    QVERIFY(first >= 0);
}

void TestStripedListBox::rowGeometry()
{
    auto list = makeList({"a", "b"});
    render(*list);
    QCOMPARE(list->visualItemRect(list->item(1)).top(), rowHeight);
    // With no scroll width set, the horizontal scroll bar has no range.
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);

    list->SetItemHeight(20);
    render(*list);
    QCOMPARE(list->visualItemRect(list->item(1)).top(), 20);

    list->SetScrollWidth(1000);
    render(*list);
    // A scroll width of 1000 makes the content 1000 pixels wide, so the bar can move by 1000 minus
    // the viewport width.
    QCOMPARE(list->horizontalScrollBar()->maximum(), 1000 - list->viewport()->width());

    list->SetScrollWidth(0);
    render(*list);
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
}

void TestStripedListBox::extension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    // The extension comes from the last dot in the final path component, with its case kept and
    // the dot included.
    QTest::addRow("upper case kept") << "/photos/a.JPG"
                                     << ".JPG";
    QTest::addRow("last dot") << "/photos/a.tar.gz"
                              << ".gz";
    QTest::addRow("no dot") << "/photos/a"
                            << "";
    QTest::addRow("dot in a folder name") << "/photo.s/a"
                                          << "";
    // A name that starts with a dot is all extension.
    QTest::addRow("name starting with a dot") << "/home/.profile"
                                              << ".profile";
}

void TestStripedListBox::extension()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(markwell::extractFileExt(path).toString(), expected);
}

void TestStripedListBox::drop_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("turnedAway");

    // Matching is case-insensitive: PHOTO.JPG, b.PsD and c.JPE all pass this filter.
    const QString images = QStringLiteral("*.bmp;*.jpg;*.jpeg;*.jpe;*.tif;*.tiff;*.png;*.tga;*.psd");
    const QString longName = QString(300, QLatin1Char('x')) + ".jpg";
    QTest::addRow("filtered, in drop order, after the items")
        << images << QStringList{"keep.txt"} << QStringList{"PHOTO.JPG", "notes.txt", "b.PsD", "a.bmp", "c.JPE", "d.tiff"}
        << QStringList{"keep.txt", "PHOTO.JPG", "b.PsD", "a.bmp", "c.JPE", "d.tiff"} << QStringList{"notes.txt"};
    // Duplicates are not removed, neither against existing items nor within one drop.
    QTest::addRow("same file twice") << images << QStringList{"a.jpg"} << QStringList{"a.jpg", "a.jpg"}
                                     << QStringList{"a.jpg", "a.jpg", "a.jpg"} << QStringList{};
    // A dropped folder is replaced by the matching files directly inside it, even when the
    // folder's own name matches the filter.
    QTest::addRow("folders give the pictures directly inside them, in name order")
        << images << QStringList{} << QStringList{"holiday.jpg", "Holiday"}
        << QStringList{"holiday.jpg/inside.jpg", "Holiday/a.png", "Holiday/inside.jpg"}
        << QStringList{"Holiday/notes.txt"};
    // An empty filter accepts every file, but subfolders inside a dropped folder still give no
    // entries.
    QTest::addRow("empty filter takes everything")
        << "" << QStringList{} << QStringList{"Holiday", "notes.txt"}
        << QStringList{"Holiday/a.png", "Holiday/inside.jpg", "Holiday/notes.txt", "notes.txt"} << QStringList{};
    // A 300-character name must come back unshortened.
    QTest::addRow("long path kept whole") << images << QStringList{} << QStringList{longName} << QStringList{longName}
                                          << QStringList{};
}

void TestStripedListBox::drop()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, turnedAway);

    // Both folders get an inside.jpg; holiday.jpg is a folder whose name looks like a picture.
    for (const QString folder : {"holiday.jpg", "Holiday"}) {
        QVERIFY(QDir(m_dir.path()).mkpath(folder));
        QFile inside(m_dir.filePath(folder + "/inside.jpg"));
        QVERIFY(inside.open(QIODevice::WriteOnly));
    }
    // A folder's own subfolders are not gone into.
    QVERIFY(QDir(m_dir.path()).mkpath("Holiday/deeper"));
    for (const QString name : {"Holiday/a.png", "Holiday/notes.txt", "Holiday/deeper/b.png"}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    auto list = makeList(pathsIn(m_dir.path(), existing));
    list->SetMultiSelect(true);
    list->SetAcceptFiles(true);
    list->SetFileFilter(filter);
    // Existing items are selected first so the test can check that the dropped items do not join
    // the selection.
    list->selectAll();
    // The scroll width is set beforehand to show that a drop leaves it as it was.
    list->SetScrollWidth(50);

    QList<QStringList> reported;
    connect(list.get(), &TStripedListBox::filesTurnedAway, this,
            [&](const QStringList &paths) { reported.append(paths); });
    const auto [accepted, action] = dragOnto(*list, urlsIn(m_dir.path(), dropped));
    QVERIFY(accepted);
    // When both copy and move are offered, the list asks for a copy.
    QCOMPARE(action, Qt::CopyAction);
    QCOMPARE(list->items(), pathsIn(m_dir.path(), expected));
    // Whatever is turned away is reported once for the whole drop.
    QCOMPARE(reported, turnedAway.isEmpty() ? QList<QStringList>{} : QList<QStringList>{pathsIn(m_dir.path(), turnedAway)});
    for (int row = 0; row < list->count(); ++row)
        QCOMPARE(list->item(row)->isSelected(), row < existing.size());
    QCOMPARE(list->ScrollWidth(), 50);
}

void TestStripedListBox::refusedDrops()
{
    auto list = makeList({});
    const QList<QUrl> photo = urlsIn(m_dir.path(), {"a.jpg"});

    // Files are refused until SetAcceptFiles(true) is called.
    QCOMPARE(dragOnto(*list, photo).first, false);
    QVERIFY(list->items().isEmpty());

    list->SetAcceptFiles(true);
    // A URL that is not a local file is refused.
    QCOMPARE(dragOnto(*list, {QUrl("https://example.com/a.jpg")}).first, false);
    // The list only reads the paths: it never takes part in a move, which would let the
    // source delete the files.
    QCOMPARE(dragOnto(*list, photo, Qt::MoveAction, false).first, false);
    QVERIFY(list->items().isEmpty());

    list->SetAcceptFiles(false);
    // Turning acceptance off again refuses drops once more.
    QCOMPARE(dragOnto(*list, photo).first, false);
    QVERIFY(list->items().isEmpty());
}

void TestStripedListBox::deleteKey_data()
{
    QTest::addColumn<bool>("multiSelect");
    QTest::addColumn<QList<int>>("selectedRows");
    QTest::addColumn<QStringList>("remaining");

    // Deleting rows 1, 2 and 4 of a to e leaves a and d.
    QTest::addRow("three of five") << true << QList<int>{1, 2, 4} << QStringList{"a", "d"};
    QTest::addRow("all") << true << QList<int>{0, 1, 2, 3, 4} << QStringList{};
    // With nothing selected, Delete removes nothing.
    QTest::addRow("nothing selected") << true << QList<int>{} << QStringList{"a", "b", "c", "d", "e"};
    // In single-selection mode the one selected row is removed.
    QTest::addRow("single selection") << false << QList<int>{3} << QStringList{"a", "b", "c", "e"};
}

void TestStripedListBox::deleteKey()
{
    QFETCH(bool, multiSelect);
    QFETCH(QList<int>, selectedRows);
    QFETCH(QStringList, remaining);

    auto list = makeList({"a", "b", "c", "d", "e"});
    list->SetMultiSelect(multiSelect);
    for (int row : selectedRows)
        list->item(row)->setSelected(true);

    // The key goes to the list widget itself, not to its viewport.
    QTest::keyClick(list.get(), Qt::Key_Delete);
    QCOMPARE(list->items(), remaining);
}

QTEST_MAIN(TestStripedListBox)
#include "tst_TStripedListBox.moc"
