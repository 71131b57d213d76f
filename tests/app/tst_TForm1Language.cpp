#include "FormFixture.h"
#include "MarkerSize.h"
#include "Placement.h"
#include "TAboutBox.h"
#include "TPreviewThread.h"
#include "TStripedListBox.h"
#include "TaTagButton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

using namespace markwell;
using markwell::test::FormFixture;

namespace {

QStringList shippedLanguageFiles()
{
    QStringList files;
    QDirIterator found(QStringLiteral(MARKWELL_SOURCE_DIR "/languages"), {"*.ini"}, QDir::Files);
    while (found.hasNext())
        files << found.next();
    files.sort();
    return files;
}

// Drags the marker as the user does: grabbed near its corner and let go `by` further on.
void dragMarker(QLabel *marker, QPoint by)
{
    const QPoint grab(2, 2);
    QTest::mousePress(marker, Qt::LeftButton, {}, grab);
    const QPointF to = grab + by;
    QMouseEvent move(QEvent::MouseMove, to, marker->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(marker, &move);
    QTest::mouseRelease(marker, Qt::LeftButton, {}, (grab + by));
}

QString describe(const QWidget *control, const QString &text, int needed, int room)
{
    return QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(control->objectName(), text).arg(needed).arg(room);
}

// The width of a control that its parent shows: a control that reaches past the
// parent's right side is cut there. The pages of the output settings are all as wide as
// the one on show.
int shownWidth(const TForm1 &form, const QWidget *control)
{
    const QWidget *parent = control->parentWidget();
    const bool onPage =
        parent && parent->parentWidget() && parent->parentWidget()->parentWidget() == form.pcOutputSettings;
    const int parentWidth = onPage ? form.pcOutputSettings->currentWidget()->width() : parent->width();
    return std::min(control->width(), parentWidth - control->x());
}

// Every fixed text of the window that does not fit its control, as "control: text
// needs N, has M". Each control is measured in its own font with the room its kind
// of control leaves for the text.
QStringList textsThatDoNotFit(const TForm1 &form)
{
    QStringList cut;
    const QList<QLabel *> labels = form.findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        // The font sample shows the stamp text and the preview a picture: neither is
        // a caption of the window.
        if (label == form.lblFontSample || label == form.Image1 || label->text().isEmpty())
            continue;
        const QMargins margins = label->contentsMargins();
        const int room = shownWidth(form, label) - margins.left() - margins.right() - 2 * label->margin();
        const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
        if (needed > room)
            cut << describe(label, label->text(), needed, room);
    }

    const QList<QAbstractButton *> buttons = form.findChildren<QAbstractButton *>();
    for (const QAbstractButton *button : buttons) {
        if (button->text().isEmpty())
            continue;
        if (qobject_cast<const QRadioButton *>(button) || qobject_cast<const QCheckBox *>(button)) {
            // The style's size for indicator, spacing and text.
            if (button->sizeHint().width() > shownWidth(form, button))
                cut << describe(button, button->text(), button->sizeHint().width(), shownWidth(form, button));
        } else if (const auto *push = qobject_cast<const QPushButton *>(button)) {
            // The label is centred in the button's contents, inside its bevel.
            QStyleOptionButton option;
            option.initFrom(push);
            option.text = push->text();
            const QRect contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
            const int needed = QFontMetrics(push->font()).size(Qt::TextShowMnemonic, push->text()).width();
            if (needed > contents.width())
                cut << describe(push, push->text(), needed, contents.width());
        }
    }

    // Tabs share the width of their control and shrink their captions when together
    // they need more.
    const QTabBar *tabs = form.pcOutputSettings->tabBar();
    if (tabs->sizeHint().width() > form.pcOutputSettings->width()) {
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i)
            captions << tabs->tabText(i);
        cut << describe(form.pcOutputSettings, captions.join(u'|'), tabs->sizeHint().width(),
                        form.pcOutputSettings->width());
    }

    // Entries of the drop-down lists whose texts the language sets, and the formats.
    for (const QComboBox *list :
         {form.lstMarkType, form.lstMarkPosType, form.lstXOffset, form.lstYOffset, form.lstOutputFormat}) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = list->isEditable();
        const QFontMetrics metrics(list->font());
        for (int i = 0; i < list->count(); ++i) {
            option.currentText = list->itemText(i);
            const QSize text(metrics.horizontalAdvance(list->itemText(i)), metrics.height());
            const int needed = list->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, list).width();
            if (needed > list->width())
                cut << describe(list, list->itemText(i), needed, list->width());
        }
    }

    // Captions painted on the header bars end before the controls standing on them.
    const QFontMetrics metrics(form.font());
    const auto barCaption = [&](const char *key, const QWidget *under, int end) {
        const QString text = form.language().GetText(QLatin1String(key));
        const int needed = metrics.horizontalAdvance(text);
        if (needed > end - under->x())
            cut << describe(under, text, needed, end - under->x());
    };
    barCaption("FileList", form.lstFiles, form.btnAddFiles->x());
    barCaption("Log", form.lstLog, form.lstLog->x() + form.lstLog->width());
    barCaption("StampPosition", form.lstMarkPosType, form.chkSnap->x());
    barCaption("Configurations", form.pnlOptions, form.pnlOptions->x() + form.pnlOptions->width());
    barCaption("OutputSettings", form.pcOutputSettings, form.pcOutputSettings->x() + form.pcOutputSettings->width());
    barCaption("Preview", form.pnlPreview, form.pnlPreview->x() + form.pnlPreview->width());
    const QString stamp = form.lblMark->text();
    if (metrics.horizontalAdvance(stamp) > form.lstMarkType->width())
        cut << describe(form.lstMarkType, stamp, metrics.horizontalAdvance(stamp), form.lstMarkType->width());
    return cut;
}

// Chooses a language from the Language menu by its file name.
bool chooseLanguage(TForm1 &form, const QString &fileName)
{
    const QList<QAction *> items = form.mnuLanguages->actions();
    for (int i = 0; i < items.size() && i < form.LanguageFiles.size(); ++i) {
        if (QFileInfo(form.LanguageFiles[i]).fileName() == fileName) {
            items[i]->trigger();
            return true;
        }
    }
    return false;
}

// Where a 100 x 50 stamp goes on a 1000 x 800 image for the marker's place now.
QPoint stampOnImage(const TForm1 &form)
{
    const PositionFields relative{PositionType::Relative, {}, {}, XOffsetFrom::Left, YOffsetFrom::Top};
    return stampPosition({1000, 800}, {100, 50}, relative, form.lblMark->geometry(), form.Shape1->geometry())
        .value_or(QPoint(-1, -1));
}

} // namespace

class TestTForm1Language : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_fixture.setUp()); }

    void shippedLanguagesKeepEverySetting_data();
    void shippedLanguagesKeepEverySetting();
    void widerWordsMoveTheSnapBoxAndResizeTheMarker();
    void everyCaptionFits_data();
    void everyCaptionFits();
    void markerKeepsItsPlaceAcrossLanguages_data();
    void markerKeepsItsPlaceAcrossLanguages();
    void markerResizeRendersThePreviewAgain();
    void configurationPlaceIsNotRefitted();
    void fallbackAndMissingKeys();
    void languageMenu();
    void helpAndContact();
    void aboutBoxFollowsTheLanguage();

private:
    FormFixture m_fixture;
};

void TestTForm1Language::shippedLanguagesKeepEverySetting_data()
{
    QTest::addColumn<QString>("file");
    QDirIterator files(QStringLiteral(MARKWELL_SOURCE_DIR "/languages"), {"*.ini"}, QDir::Files);
    while (files.hasNext()) {
        const QString file = files.next();
        QTest::newRow(qPrintable(QFileInfo(file).fileName())) << file;
    }
}

void TestTForm1Language::shippedLanguagesKeepEverySetting()
{
    QFETCH(QString, file);
    auto form = m_fixture.makeForm();
    form->lstMarkType->setCurrentIndex(1);
    form->lstMarkTypeChange();
    form->lstMarkPosType->setCurrentIndex(0);
    form->lstMarkPosTypeChange();
    form->lstXOffset->setCurrentIndex(1);
    form->lstYOffset->setCurrentIndex(1);
    form->Edit1->setText("typed");
    StampSettings before = form->currentSettings();

    form->ApplyLanguage(file);
    StampSettings after = form->currentSettings();
    QCOMPARE(after.languageFile, file);
    after.languageFile = before.languageFile;
    QCOMPARE(after, before);
    QVERIFY(form->pnlTextMark->isVisible());
    QVERIFY(form->pnlAbsPos->isVisible());
    QVERIFY(!form->chkSnap->isVisible());

    const TLanguage &language = form->language();
    QCOMPARE(form->btnProceed->text(), language.GetText("Proceed"));
    QCOMPARE(form->lstXOffset->itemText(1), language.GetText("Right"));
    QCOMPARE(form->pcOutputSettings->tabText(2), language.GetText("FileFormat"));
    QCOMPARE(form->Label14->text(), language.GetText("IfDestFile"));
    QCOMPARE(form->lblMark->size(), markerSize(language.GetText("Stamp")));
}

void TestTForm1Language::widerWordsMoveTheSnapBoxAndResizeTheMarker()
{
    auto form = m_fixture.makeForm();
    const int builtInLeft = form->chkSnap->x();
    QCOMPARE(builtInLeft, form->lstMarkPosType->x() + 166);

    const QString wide = m_fixture.program("languages/wide.ini");
    m_fixture.writeFile(wide, "[language]\nid=Wide\n[general]\nSnap=Magnetically\nStamp=A longer marker\n"
                              "IfDestFile=<b>not bold</b>\n");
    form->ApplyLanguage(wide);
    const QFontMetrics metrics(form->font());
    QCOMPARE(form->chkSnap->x(),
             builtInLeft - (metrics.horizontalAdvance("Magnetically") - metrics.horizontalAdvance("Snap")));
    QCOMPARE(form->lblMark->size(), markerSize("A longer marker"));
    // Shown as written, never as markup.
    QCOMPARE(form->Label14->text(), QStringLiteral("<b>not bold</b>"));
    QCOMPARE(form->Label14->textFormat(), Qt::PlainText);

    // The box keeps its place when the window is resized.
    const int left = form->chkSnap->x();
    form->resize(form->width() + 40, form->height());
    QTRY_COMPARE(form->chkSnap->x(), left + 40);
}

void TestTForm1Language::everyCaptionFits_data()
{
    QTest::addColumn<QString>("file");
    for (const QString &file : shippedLanguageFiles())
        QTest::newRow(qPrintable(QFileInfo(file).fileName())) << file;
}

void TestTForm1Language::everyCaptionFits()
{
    QFETCH(QString, file);
    auto form = m_fixture.makeForm();
    // Measured in the face the window really uses, which has every glyph of the
    // shipped languages; without it the measures would be those of a stand-in.
    QCOMPARE(QFontInfo(form->font()).family(), defaultFontFace());
    QVERIFY2(QFontDatabase::families().contains(QStringLiteral("WenQuanYi Micro Hei")),
             "the window's face for every shipped language (fonts-wqy-microhei) is not installed");

    form->ApplyLanguage(file);
    const QStringList cut = textsThatDoNotFit(*form);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

void TestTForm1Language::markerKeepsItsPlaceAcrossLanguages_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<int>("edges");

    // Drags from the top-left corner; ends away from the snapping reach of any edge it
    // is not meant to touch, and of the centre.
    const struct
    {
        const char *name;
        QPoint drag;
        int edges;
    } places[] = {
        {"left", {-500, 60}, Qt::LeftEdge},
        {"right", {500, 60}, Qt::RightEdge},
        {"top", {40, -500}, Qt::TopEdge},
        {"bottom", {40, 500}, Qt::BottomEdge},
        {"top-left", {-500, -500}, Qt::TopEdge | Qt::LeftEdge},
        {"top-right", {500, -500}, Qt::TopEdge | Qt::RightEdge},
        {"bottom-left", {-500, 500}, Qt::BottomEdge | Qt::LeftEdge},
        {"bottom-right", {500, 500}, Qt::BottomEdge | Qt::RightEdge},
        {"in between", {40, 130}, 0},
    };
    for (const QString &file : shippedLanguageFiles()) {
        for (const auto &place : places)
            QTest::addRow("%s, %s", qPrintable(QFileInfo(file).baseName()), place.name)
                << QFileInfo(file).fileName() << place.drag << place.edges;
    }
}

void TestTForm1Language::markerKeepsItsPlaceAcrossLanguages()
{
    QFETCH(QString, start);
    QFETCH(QPoint, drag);
    QFETCH(int, edges);
    const QStringList files = shippedLanguageFiles();
    for (const QString &file : files)
        QFile::copy(file, m_fixture.program("languages/" + QFileInfo(file).fileName()));
    auto form = m_fixture.makeForm();
    QVERIFY(chooseLanguage(*form, start));
    dragMarker(form->lblMark, drag);
    const QRect startPlace = form->lblMark->geometry();
    const QPoint startStamp = stampOnImage(*form);

    // Through every other language and back to the first.
    QStringList tour;
    for (const QString &file : files)
        tour << QFileInfo(file).fileName();
    tour.removeOne(start);
    tour << start;
    for (const QString &language : tour) {
        QVERIFY(chooseLanguage(*form, language));
        const QRect box = form->Shape1->geometry().adjusted(1, 1, -1, -1);
        const QRect marker = form->lblMark->geometry();
        const QString where = language + QStringLiteral(": marker at ") + QString::number(marker.x()) + u',' +
                              QString::number(marker.y()) + u' ' + QString::number(marker.width()) + u'x' +
                              QString::number(marker.height());
        QVERIFY2(box.contains(marker), qPrintable(where));
        // The caption is drawn whole: its ink ends inside the marker, and the panel
        // shows all of the marker.
        const QRectF ink = QFontMetricsF(form->lblMark->font()).tightBoundingRect(form->lblMark->text());
        QVERIFY2(ink.left() >= 0 && ink.right() <= marker.width(), qPrintable(where));
        QVERIFY2(form->pnlRelPos->contentsRect().contains(marker), qPrintable(where));

        const QPoint stamp = stampOnImage(*form);
        if (edges & Qt::LeftEdge) {
            QCOMPARE(marker.left(), box.left());
            QCOMPARE(stamp.x(), 0);
        }
        if (edges & Qt::RightEdge) {
            QCOMPARE(marker.right(), box.right());
            QCOMPARE(stamp.x(), 900);
        }
        if (edges & Qt::TopEdge) {
            QCOMPARE(marker.top(), box.top());
            QCOMPARE(stamp.y(), 0);
        }
        if (edges & Qt::BottomEdge) {
            QCOMPARE(marker.bottom(), box.bottom());
            QCOMPARE(stamp.y(), 750);
        }
        // Off the edges the stamp stays within what one pixel of the marker's travel
        // moves it on the image.
        const int xStep = 900 / (box.width() - marker.width()) + 1;
        const int yStep = 750 / (box.height() - marker.height()) + 1;
        QVERIFY2(qAbs(stamp.x() - startStamp.x()) <= xStep, qPrintable(where));
        QVERIFY2(qAbs(stamp.y() - startStamp.y()) <= yStep, qPrintable(where));
    }
    // Back in the first language the marker is where it was, give or take the pixel
    // that a place between the edges may lose to rounding on the way.
    QCOMPARE(form->lblMark->size(), startPlace.size());
    QVERIFY(qAbs(form->lblMark->x() - startPlace.x()) <= 1);
    QVERIFY(qAbs(form->lblMark->y() - startPlace.y()) <= 1);
    QCOMPARE(form->currentSettings().markLeft, form->lblMark->x());
}

void TestTForm1Language::markerResizeRendersThePreviewAgain()
{
    QFile::copy(QStringLiteral(MARKWELL_SOURCE_DIR "/languages/deutsch.ini"),
                m_fixture.program("languages/deutsch.ini"));
    QImage image(40, 30, QImage::Format_RGB888);
    image.fill(Qt::gray);
    QVERIFY(image.save(m_fixture.path("photo.png")));
    QImage stamp(8, 4, QImage::Format_RGB888);
    stamp.fill(Qt::red);
    QVERIFY(stamp.save(m_fixture.path("stamp.png")));

    auto form = m_fixture.makeForm({m_fixture.path("photo.png")});
    form->txtMark->setText(m_fixture.path("stamp.png"));
    form->PreviewThread()->Interval = 1;
    QTRY_COMPARE(form->PreviewThread()->renderCount(), 1);
    // In the top-left corner the marker keeps its place whatever its size: only its
    // size changes, which the preview does not watch by itself.
    const QPoint place = form->lblMark->pos();
    QVERIFY(chooseLanguage(*form, "deutsch.ini"));
    QCOMPARE(form->lblMark->pos(), place);
    QVERIFY(form->lblMark->size() != markerSize("Stamp"));
    QTRY_COMPARE(form->PreviewThread()->renderCount(), 2);
}

void TestTForm1Language::configurationPlaceIsNotRefitted()
{
    // A configuration's place was saved with the marker its own language sizes: loading
    // it puts the marker exactly there, whatever language was in force before.
    QFile::copy(QStringLiteral(MARKWELL_SOURCE_DIR "/languages/deutsch.ini"),
                m_fixture.program("languages/deutsch.ini"));
    auto form = m_fixture.makeForm();
    QVERIFY(chooseLanguage(*form, "deutsch.ini"));
    dragMarker(form->lblMark, {500, 500});
    const QRect german = form->lblMark->geometry();
    QCOMPARE(form->SaveConfig(m_fixture.program("flush.config")), TForm1::SaveOutcome::Saved);

    QVERIFY(chooseLanguage(*form, "english.ini"));
    QVERIFY(form->lblMark->geometry() != german);
    form->LoadConfig(m_fixture.program("flush.config"));
    QCOMPARE(form->lblMark->geometry(), german);
    QCOMPARE(stampOnImage(*form), QPoint(900, 750));
}

void TestTForm1Language::fallbackAndMissingKeys()
{
    auto form = m_fixture.makeForm();
    form->ApplyLanguage(m_fixture.path("no/such/file.ini"));
    QCOMPARE(form->LanguageFile, m_fixture.program("languages/english.ini"));
    QCOMPARE(form->FileExit->text(), QStringLiteral("&Exit"));

    // A file that lacks keys shows the shipped English texts for them; a key it has keeps
    // its own text, even an empty one.
    const QString partial = m_fixture.program("languages/partial.ini");
    m_fixture.writeFile(partial, "[general]\nProceed=Go\nExit=\n");
    form->ApplyLanguage(partial);
    QCOMPARE(form->btnProceed->text(), QStringLiteral("Go"));
    QCOMPARE(form->FileExit->text(), QString());
    QCOMPARE(form->lstMarkType->itemText(0), QStringLiteral("Picture"));
    QCOMPARE(form->lstMarkType->currentIndex(), 0);
    QCOMPARE(form->language().GetText("Effects"), QStringLiteral("Effects"));
}

void TestTForm1Language::languageMenu()
{
    m_fixture.writeFile(m_fixture.program("languages/alpha.ini"), "[language]\nid=English\n[general]\nProceed=Alpha\n");
    QDir().mkpath(m_fixture.program("languages/folder.ini"));
    auto form = m_fixture.makeForm();

    const QList<QAction *> items = form->mnuLanguages->actions();
    QCOMPARE(form->LanguageFiles.size(), 3);
    QCOMPARE(items.size(), 3);
    QStringList captions;
    for (int i = 0; i < items.size(); ++i) {
        captions << items[i]->text();
        QCOMPARE(items[i]->property("Tag").toInt(), i);
        QVERIFY(!items[i]->isCheckable());
    }
    QCOMPARE(captions, (QStringList{"English", "English", ""}));

    items[0]->trigger();
    QCOMPARE(form->btnProceed->text(), QStringLiteral("Alpha"));
    items[2]->trigger(); // a folder: the default language applies
    QCOMPARE(form->LanguageFile, m_fixture.program("languages/english.ini"));

    QAction stray;
    stray.setProperty("Tag", 7);
    form->LanguageMenuClick(&stray);
    QObject notAnItem;
    notAnItem.setProperty("Tag", 0);
    form->LanguageMenuClick(&notAnItem);
    QCOMPARE(form->btnProceed->text(), QStringLiteral("Proceed"));
}

void TestTForm1Language::helpAndContact()
{
    auto form = m_fixture.makeForm();
    form->HelpContents1->trigger();
    form->HelpIndex->trigger();
    form->HelpTutorials->trigger();
    form->ContactOrbisoft1->trigger();
    QCOMPARE(m_fixture.dialogs.openedUrls, (QList<QUrl>{QUrl::fromLocalFile(m_fixture.program("help/index.html")),
                                                        QUrl::fromLocalFile(m_fixture.program("help/keywords.html")),
                                                        QUrl::fromLocalFile(m_fixture.program("help/qstart.html")),
                                                        QUrl("mailto:support@markwell.example?subject=Markwell")}));
}

void TestTForm1Language::aboutBoxFollowsTheLanguage()
{
    auto form = m_fixture.makeForm();
    const QString other = m_fixture.program("languages/other.ini");
    m_fixture.writeFile(other, "[general]\nShortDescription=Other words\nLicenseAgreement=Terms\n");
    form->ApplyLanguage(other);

    TAboutBox *box = nullptr;
    QTimer::singleShot(0, [&] {
        box = form->findChild<TAboutBox *>();
        if (box)
            box->OKButton->click();
    });
    form->HelpAboutClick();
    QVERIFY(box);
    // The file has no word for "Version": the English one stands in.
    QCOMPARE(box->Version->text(), QStringLiteral("Version 1.5"));
    QCOMPARE(box->Comments->text(), QStringLiteral("Other words"));
    QCOMPARE(box->License->text(), QStringLiteral("Terms"));
    QCOMPARE(box->OKButton->x(), (298 - box->OKButton->width()) / 2);

    form->ApplyLanguage(m_fixture.program("languages/english.ini"));
    QTimer::singleShot(0, [&] { box->OKButton->click(); });
    form->HelpAboutClick();
    QCOMPARE(form->findChildren<TAboutBox *>().size(), 1); // made once, kept
    QCOMPARE(box->Version->text(), QStringLiteral("Version 1.5"));

    QTest::mouseClick(box->License, Qt::LeftButton);
    QCOMPARE(m_fixture.dialogs.openedUrls.last(), QUrl::fromLocalFile(m_fixture.program("license.txt")));
}

QTEST_MAIN(TestTForm1Language)
#include "tst_TForm1Language.moc"
