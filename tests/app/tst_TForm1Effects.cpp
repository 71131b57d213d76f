/*
 * Qt Test cases for the stamp effects dialog and how it works with the main window. Before every
 * test, init prepares a fresh FormFixture. Each test then builds a form and opens the dialog
 * through btnEffects. It changes a control, a configuration file or the stamp type, and checks
 * that the form's current settings, the dialog's effects, the preview thread's render count and
 * the button's tooltip all agree. setControl sets a named widget according to its kind, and
 * everyEffect supplies one fixed set of effects that configuration files must carry through
 * unchanged.
 */
#include "ConfigFile.h"
#include "FormFixture.h"
#include "TEffectsDialog.h"
#include "TPreviewThread.h"
#include "TStripedListBox.h"
#include "TaTagButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

#include <optional>

using namespace markwell;
using markwell::test::FormFixture;

// Without this declaration StampEffects could not be a QTest data column or be read back with
// QFETCH.
Q_DECLARE_METATYPE(markwell::StampEffects)

namespace {

// Sets the dialog's control of this name as a user would, by its own kind of value.
void setControl(TEffectsDialog &dialog, const QString &name, const QVariant &value)
{
    // The lookup is by objectName, so each data row must give the widget's object name and not its
    // caption.
    QObject *control = dialog.findChild<QObject *>(name);
    // On failure QVERIFY2 returns only from this helper; the failure is still recorded against the
    // running test.
    QVERIFY2(control, qPrintable(name));
    // Combo boxes take the value as an index, and group boxes and check boxes take it as a bool;
    // any other kind of control fails the test.
    if (auto *combo = qobject_cast<QComboBox *>(control))
        combo->setCurrentIndex(value.toInt());
    else if (auto *number = qobject_cast<QSpinBox *>(control))
        number->setValue(value.toInt());
    else if (auto *fraction = qobject_cast<QDoubleSpinBox *>(control))
        fraction->setValue(value.toDouble());
    else if (auto *slider = qobject_cast<QSlider *>(control))
        slider->setValue(value.toInt());
    else if (auto *group = qobject_cast<QGroupBox *>(control))
        group->setChecked(value.toBool());
    else if (auto *check = qobject_cast<QCheckBox *>(control))
        check->setChecked(value.toBool());
    else
        QFAIL(qPrintable("no way to set " + name));
}

// Sets all of these fields at once, so comparing against this value covers each of them in a round
// trip through the dialog or a file.
StampEffects everyEffect()
{
    StampEffects effects;
    effects.scaleTo = StampScale::LongerEdge;
    effects.scalePercent = 35;
    effects.opacity = 45;
    effects.rotation = -22.5;
    effects.tiled = true;
    effects.tileSpacing = 300;
    effects.tileStaggered = true;
    effects.outline = true;
    effects.outlineColor = 0x00FF00;
    effects.outlineWidth = 9;
    effects.shadow = true;
    effects.shadowColor = 0x804020;
    effects.shadowOffsetX = -7;
    effects.shadowOffsetY = 11;
    effects.shadowSoftness = 20;
    return effects;
}

// The image format comes from the file extension; a failed save fails the calling test.
void writeImage(const QString &path, QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(Qt::white);
    QVERIFY(image.save(path));
}

} // namespace

class TestTForm1Effects : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and before each of its data rows, so no form or file carries
    // over between them.
    void init() { QVERIFY(m_fixture.setUp()); }

    void buttonOpensTheDialogBesideTheWindow();
    void controlsChangeTheSettings_data();
    void controlsChangeTheSettings();
    void changeRendersThePreviewAgain();
    void configurationSetsTheDialog_data();
    void configurationSetsTheDialog();
    void outlineAndShadowForTextStampsOnly();
    void coloursAreChosenThroughTheDialogs();
    void hintNamesTheEffectsInForce_data();
    void hintNamesTheEffectsInForce();

private:
    FormFixture m_fixture;
};

void TestTForm1Effects::buttonOpensTheDialogBesideTheWindow()
{
    auto form = m_fixture.makeForm();

    // The button stands inside the Stamp header bar, at its right end.
    const QRect button = form->btnEffects->geometry();
    const QRect list = form->lstMarkType->geometry();
    // The header bar spans from y 8 up to y 28, and the button must lie inside it, ending 2 pixels
    // short of the list's right edge.
    QVERIFY(button.top() >= 8 && button.bottom() < 8 + 20);
    QCOMPARE(button.right(), list.right() - 2);
    QCOMPARE(form->btnEffects->focusPolicy(), Qt::TabFocus);
    QVERIFY(!form->effectsDialog());

    // Tab reaches the button from the log, the control before it, and Space opens the
    // dialog; the call returns while it shows: nothing waits for it.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The window must be active first, or the key clicks would not move focus.
    form->lstLog->setFocus();
    QTest::keyClick(form->lstLog, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->btnEffects);
    QTest::keyClick(form->btnEffects, Qt::Key_Space);
    TEffectsDialog *dialog = form->effectsDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Effects"));
    QVERIFY(form->isEnabled());

    // A second click brings the same dialog back.
    dialog->close();
    // The signal is emitted directly, with no mouse or key event, to reach the same slot as a
    // click.
    form->btnEffects->clicked();
    QCOMPARE(form->effectsDialog(), dialog);
    QVERIFY(dialog->isVisible());
    // Reopening reuses the dialog, a child of the form, and never makes a second one.
    QCOMPARE(form->findChildren<TEffectsDialog *>().size(), 1);

    // Closing the window closes the dialog.
    QVERIFY(form->close());
    QVERIFY(!dialog->isVisible());
}

void TestTForm1Effects::controlsChangeTheSettings_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<StampEffects>("expected");

    // Starts from a default StampEffects and applies one change, so each expected value differs
    // from the default only in the field that the row's control sets.
    const auto with = [](auto change) {
        StampEffects effects;
        change(effects);
        return effects;
    };
    // The combo is set by index, and index 3 must map to ShorterEdge.
    QTest::addRow("size list") << "lstScale" << QVariant(3)
                               << with([](StampEffects &e) { e.scaleTo = StampScale::ShorterEdge; });
    QTest::addRow("size percent") << "spnScalePercent" << QVariant(55)
                                  << with([](StampEffects &e) { e.scalePercent = 55; });
    QTest::addRow("opacity slider") << "tbOpacity" << QVariant(40) << with([](StampEffects &e) { e.opacity = 40; });
    QTest::addRow("opacity box") << "spnOpacity" << QVariant(0) << with([](StampEffects &e) { e.opacity = 0; });
    QTest::addRow("rotation") << "spnRotation" << QVariant(-12.5) << with([](StampEffects &e) { e.rotation = -12.5; });
    QTest::addRow("tiles") << "grpTiles" << QVariant(true) << with([](StampEffects &e) { e.tiled = true; });
    QTest::addRow("tile spacing") << "spnTileSpacing" << QVariant(250)
                                  << with([](StampEffects &e) { e.tileSpacing = 250; });
    QTest::addRow("staggered rows") << "chkStaggered" << QVariant(true)
                                    << with([](StampEffects &e) { e.tileStaggered = true; });
    QTest::addRow("outline") << "grpOutline" << QVariant(true) << with([](StampEffects &e) { e.outline = true; });
    QTest::addRow("outline width") << "spnOutlineWidth" << QVariant(50)
                                   << with([](StampEffects &e) { e.outlineWidth = 50; });
    QTest::addRow("shadow") << "grpShadow" << QVariant(true) << with([](StampEffects &e) { e.shadow = true; });
    QTest::addRow("shadow x") << "spnShadowX" << QVariant(-100)
                              << with([](StampEffects &e) { e.shadowOffsetX = -100; });
    QTest::addRow("shadow y") << "spnShadowY" << QVariant(9) << with([](StampEffects &e) { e.shadowOffsetY = 9; });
    QTest::addRow("shadow softness") << "spnShadowSoftness" << QVariant(0)
                                     << with([](StampEffects &e) { e.shadowSoftness = 0; });
}

void TestTForm1Effects::controlsChangeTheSettings()
{
    QFETCH(QString, control);
    QFETCH(QVariant, value);
    QFETCH(StampEffects, expected);

    auto form = m_fixture.makeForm();
    // Index 1 is the text stamp; only then are the outline and shadow groups enabled, so their
    // rows can be set. The change handler is called by hand after setting the index.
    form->lstMarkType->setCurrentIndex(1);
    form->lstMarkTypeChange();
    form->btnEffects->clicked();
    TEffectsDialog &dialog = *form->effectsDialog();
    QSignalSpy changes(&dialog, &TEffectsDialog::effectsChanged);

    setControl(dialog, control, value);
    // Exactly one signal per change, even for the opacity slider, whose box follows it without a
    // second emission.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(form->currentSettings().effects, expected);
    QCOMPARE(dialog.effects(), expected);
    // The slider and the box of the opacity always agree.
    QCOMPARE(dialog.tbOpacity->value(), dialog.spnOpacity->value());
}

void TestTForm1Effects::changeRendersThePreviewAgain()
{
    writeImage(m_fixture.path("stamp.png"), QSize(40, 20));
    writeImage(m_fixture.path("a.png"), QSize(400, 200));
    auto form = m_fixture.makeForm({m_fixture.path("a.png")});
    // A short interval, so each render arrives within QTRY_COMPARE's wait.
    form->PreviewThread()->Interval = 20;
    form->txtMark->setText(m_fixture.path("stamp.png"));
    // The first render follows setting the stamp picture; each later step must add exactly one.
    QTRY_COMPARE(form->PreviewThread()->renderCount(), 1);

    form->btnEffects->clicked();
    form->effectsDialog()->spnOpacity->setValue(50);
    QTRY_COMPARE(form->PreviewThread()->renderCount(), 2);

    // So does a configuration that differs only in its effects.
    StampSettings settings = form->currentSettings();
    // Only the rotation differs, so this third render is caused by the effects alone.
    settings.effects.rotation = 90;
    QVERIFY(writeConfigFile(m_fixture.program("turned.config"), settings));
    QVERIFY(form->LoadConfig(m_fixture.program("turned.config")));
    QTRY_COMPARE(form->PreviewThread()->renderCount(), 3);
}

void TestTForm1Effects::configurationSetsTheDialog_data()
{
    QTest::addColumn<bool>("openedBefore");
    QTest::addRow("dialog open while loading") << true;
    QTest::addRow("dialog opened after loading") << false;
}

void TestTForm1Effects::configurationSetsTheDialog()
{
    QFETCH(bool, openedBefore);

    StampSettings settings = StampSettings::defaults();
    settings.markType = MarkType::Text;
    settings.effects = everyEffect();
    QVERIFY(writeConfigFile(m_fixture.program("effects.config"), settings));

    auto form = m_fixture.makeForm();
    // The spy exists only when the dialog is opened before loading; emplace builds it in place,
    // because a QSignalSpy cannot be copied.
    std::optional<QSignalSpy> changes;
    if (openedBefore) {
        form->btnEffects->clicked();
        changes.emplace(form->effectsDialog(), &TEffectsDialog::effectsChanged);
    }
    QVERIFY(form->LoadConfig(m_fixture.program("effects.config")));
    QCOMPARE(form->currentSettings().effects, everyEffect());
    if (!openedBefore)
        form->btnEffects->clicked();

    TEffectsDialog &dialog = *form->effectsDialog();
    QCOMPARE(dialog.effects(), everyEffect());
    // The combo's index is the enum's value.
    QCOMPARE(dialog.lstScale->currentIndex(), int(StampScale::LongerEdge));
    QCOMPARE(dialog.tbOpacity->value(), 45);
    // The percent box is on under LongerEdge; under the built-in effects it is off.
    QVERIFY(dialog.spnScalePercent->isEnabled());
    // Showing loaded values is no change of the user's.
    if (changes)
        QCOMPARE(changes->size(), 0);

    // The effects go back into the file the window saves, and the built-in ones with the
    // next configuration that has none.
    QCOMPARE(form->SaveConfig(m_fixture.program("again.config")), TForm1::SaveOutcome::Saved);
    QCOMPARE(readConfigFile(m_fixture.program("again.config")).settings.effects, everyEffect());
    QVERIFY(writeConfigFile(m_fixture.program("plain.config"), StampSettings::defaults()));
    QVERIFY(form->LoadConfig(m_fixture.program("plain.config")));
    // The reference still names the same dialog, which the load updated in place.
    QCOMPARE(dialog.effects(), StampEffects{});
    QVERIFY(!dialog.spnScalePercent->isEnabled());
}

void TestTForm1Effects::outlineAndShadowForTextStampsOnly()
{
    auto form = m_fixture.makeForm();
    form->btnEffects->clicked();
    TEffectsDialog &dialog = *form->effectsDialog();
    // Flags in a fixed order: size, opacity, rotation, tiles, outline, shadow.
    const auto groups = [&dialog] {
        QList<bool> enabled;
        for (const QGroupBox *group : {dialog.grpSize, dialog.grpOpacity, dialog.grpRotation, dialog.grpTiles,
                                       dialog.grpOutline, dialog.grpShadow})
            enabled.append(group->isEnabled());
        return enabled;
    };

    // Index 0 is the picture stamp, whose last two groups are off and explained by the tooltip.
    QCOMPARE(groups(), (QList<bool>{true, true, true, true, false, false}));
    QVERIFY(dialog.grpOutline->toolTip().contains("text stamps only"));
    form->lstMarkType->setCurrentIndex(1);
    form->lstMarkTypeChange();
    QCOMPARE(groups(), (QList<bool>{true, true, true, true, true, true}));
    QVERIFY(dialog.grpOutline->toolTip().isEmpty());
    form->lstMarkType->setCurrentIndex(0);
    form->lstMarkTypeChange();
    QCOMPARE(groups(), (QList<bool>{true, true, true, true, false, false}));

    // A dialog first opened for a text stamp starts with the groups on.
    auto textForm = m_fixture.makeForm();
    textForm->lstMarkType->setCurrentIndex(1);
    textForm->lstMarkTypeChange();
    textForm->btnEffects->clicked();
    QVERIFY(textForm->effectsDialog()->grpShadow->isEnabled());
}

void TestTForm1Effects::coloursAreChosenThroughTheDialogs()
{
    auto form = m_fixture.makeForm();
    form->lstMarkType->setCurrentIndex(1);
    form->lstMarkTypeChange();
    form->btnEffects->clicked();
    TEffectsDialog &dialog = *form->effectsDialog();
    // The colour buttons work while their effect is on.
    dialog.grpOutline->setChecked(true);
    dialog.grpShadow->setChecked(true);

    // Answers are taken in order, and nullopt cancels. Red (255, 0, 0) is stored as 0x0000FF, and
    // blue as 0xFF0000: the stored value holds red in its lowest byte.
    m_fixture.dialogs.colors = {QColor(255, 0, 0), std::nullopt, QColor(0, 0, 255)};
    dialog.btnOutlineColor->click();
    QCOMPARE(form->currentSettings().effects.outlineColor, 0x0000FFu);
    dialog.btnOutlineColor->click(); // cancelled
    QCOMPARE(form->currentSettings().effects.outlineColor, 0x0000FFu);
    dialog.btnShadowColor->click();
    QCOMPARE(form->currentSettings().effects.shadowColor, 0xFF0000u);

    // The cancelled dialog is still opened, so its title is recorded too.
    QCOMPARE(m_fixture.dialogs.colorTitles, (QStringList{"Outline colour", "Outline colour", "Shadow colour"}));
    // Each dialog starts from the colour in force: white, red, then the built-in black.
    QCOMPARE(m_fixture.dialogs.colorsOffered,
             (QList<QColor>{QColor(255, 255, 255), QColor(255, 0, 0), QColor(0, 0, 0)}));
}

void TestTForm1Effects::hintNamesTheEffectsInForce_data()
{
    QTest::addColumn<StampEffects>("effects");
    QTest::addColumn<int>("markType");
    QTest::addColumn<QStringList>("lines");

    StampEffects turned;
    turned.rotation = 0.5;
    StampEffects textOnly;
    textOnly.outline = true;
    textOnly.shadow = true;
    StampEffects tilesOff;
    tilesOff.tileSpacing = 900;
    tilesOff.tileStaggered = true;
    QTest::addRow("nothing on") << StampEffects{} << 0 << QStringList{"Effects"};
    // Spacing and staggering without tiling turned on name nothing.
    QTest::addRow("only what a tile would use") << tilesOff << 0 << QStringList{"Effects"};
    // Any rotation other than zero counts, even half a degree.
    QTest::addRow("a little rotation") << turned << 0 << QStringList{"Effects", "Rotation"};
    // For a picture stamp the outline and shadow are not named, even when they are on.
    QTest::addRow("outline and shadow, picture") << textOnly << 0 << QStringList{"Effects"};
    QTest::addRow("outline and shadow, text") << textOnly << 1 << QStringList{"Effects", "Text outline", "Text shadow"};
    QTest::addRow("everything, text") << everyEffect() << 1
                                      << QStringList{"Effects", "Size",         "Opacity",    "Rotation",
                                                     "Tiles",   "Text outline", "Text shadow"};
}

void TestTForm1Effects::hintNamesTheEffectsInForce()
{
    QFETCH(StampEffects, effects);
    QFETCH(int, markType);
    QFETCH(QStringList, lines);

    auto form = m_fixture.makeForm();
    form->lstMarkType->setCurrentIndex(markType);
    form->lstMarkTypeChange();
    form->setEffects(effects);
    // The names are joined with newlines inside a paragraph that keeps them; for "nothing on" this
    // gives <p style='white-space:pre'>Effects</p>.
    QCOMPARE(form->btnEffects->toolTip(), "<p style='white-space:pre'>" + lines.join(u'\n') + "</p>");
}

// Creates the application object and runs every private slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTForm1Effects)
#include "tst_TForm1Effects.moc"
