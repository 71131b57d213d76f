/*
 * Builds the effects window and keeps its controls and the StampEffects value in step. setEffects
 * writes a value into the controls under the m_showing flag, so no change is reported while it
 * does. After that, each user change of a control calls report(), which emits effectsChanged with
 * the whole value read back by effects(). Colours are not read from controls: they are held in
 * m_outlineColor and m_shadowColor as 24-bit values, and the swatch buttons show them.
 * applyLanguage replaces every caption, the titles of the colour dialogs and the hint that
 * explains why outline and shadow are disabled.
 */
#include "TEffectsDialog.h"

#include "Dialogs.h"
#include "ImageOps.h"
#include "TLanguage.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

namespace markwell {

namespace {

// The size of the colour swatch drawn as the icon of each colour button.
constexpr QSize SwatchSize{28, 12};

template <typename T> T *named(T *widget, const char *name)
{
    // Every control gets an object name, so it can be found by that name.
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QGroupBox *group(QWidget *parent, const char *name, bool checkable)
{
    auto *box = named(new QGroupBox(parent), name);
    // A checkable group starts unchecked. Qt disables the children of an unchecked checkable
    // group.
    box->setCheckable(checkable);
    if (checkable)
        box->setChecked(false);
    return box;
}

QLabel *caption(QWidget *parent, const char *name)
{
    auto *label = named(new QLabel(parent), name);
    // Captions come from language files and are shown as written, never as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QSpinBox *spin(QWidget *parent, const char *name, int minimum, int maximum, int value)
{
    auto *box = named(new QSpinBox(parent), name);
    // The range is set before the value because Qt clamps the value to the current range. Set
    // first, a tile spacing of 500 would be cut to the default maximum of 99.
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setAlignment(Qt::AlignRight);
    return box;
}

QPushButton *swatchButton(QWidget *parent, const char *name)
{
    auto *button = named(new QPushButton(parent), name);
    button->setIconSize(SwatchSize);
    // Not auto-default, so pressing Enter in the dialog does not open a colour dialog.
    button->setAutoDefault(false);
    return button;
}

void showSwatch(QPushButton *button, quint32 bgr)
{
    QPixmap swatch(SwatchSize);
    swatch.fill(colorFromBgr(bgr));
    QPainter painter(&swatch);
    // The border uses the palette's shadow colour, so a swatch close to the button's colour still
    // shows its edge.
    painter.setPen(button->palette().color(QPalette::Shadow));
    // Shrinking the rectangle by one keeps the outline inside the pixmap: on the 28x12 swatch it
    // runs over pixels 0 to 27 and 0 to 11.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    button->setIcon(swatch);
}

// A label and its control on one row of a group; the boxes of a group share one width.
void addRow(QGridLayout *grid, QLabel *label, QWidget *control, Qt::Alignment alignment = {})
{
    // Each call adds a new row below the rows the grid already has.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1, alignment);
}

} // namespace

TEffectsDialog::TEffectsDialog(Dialogs &dialogs, QWidget *parent)
    : QDialog(parent)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("EffectsDialog"));
    // Without the maximise button; the layout below fixes the dialog's size anyway.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    buildSizeAndLook();
    buildTiles();
    buildOutline();
    buildShadow();
    btnClose = named(new QPushButton(this), "btnClose");
    btnClose->setAutoDefault(false);

    auto *left = new QVBoxLayout;
    // Size, opacity, rotation and tiles go in the left column; outline and shadow go in the right
    // one.
    for (QWidget *box : {grpSize, grpOpacity, grpRotation, grpTiles})
        left->addWidget(box);
    left->addStretch();
    auto *right = new QVBoxLayout;
    for (QWidget *box : {grpOutline, grpShadow})
        right->addWidget(box);
    right->addStretch();
    auto *columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *all = new QVBoxLayout(this);
    all->addLayout(columns);
    all->addLayout(buttons);
    // The dialog is as large as its texts need, in whatever language.
    all->setSizeConstraint(QLayout::SetFixedSize);

    // The defaults are shown before connectControls runs, so no signal is connected yet and
    // nothing is reported.
    setEffects(StampEffects{});
    connectControls();
}

void TEffectsDialog::buildSizeAndLook()
{
    grpSize = group(this, "grpSize", false);
    // The percentage box starts at the default percentage of StampEffects.
    spnScalePercent = spin(grpSize, "spnScalePercent", 1, 100, StampEffects{}.scalePercent);
    lstScale = named(new QComboBox(grpSize), "lstScale");
    // One entry per StampScale, in the order of its values.
    lstScale->addItems({QStringLiteral("Own size"), QStringLiteral("% of width"), QStringLiteral("% of height"),
                        QStringLiteral("% of shorter edge"), QStringLiteral("% of longer edge")});
    auto *size = new QHBoxLayout(grpSize);
    size->addWidget(spnScalePercent);
    size->addWidget(lstScale, 1);

    grpOpacity = group(this, "grpOpacity", false);
    tbOpacity = named(new QSlider(Qt::Horizontal, grpOpacity), "tbOpacity");
    // The slider and the box share the range 0 to 100, so either one can take the other's value
    // without clamping.
    tbOpacity->setRange(0, 100);
    tbOpacity->setPageStep(10);
    spnOpacity = spin(grpOpacity, "spnOpacity", 0, 100, 100);
    spnOpacity->setSuffix(QStringLiteral(" %"));
    auto *opacity = new QHBoxLayout(grpOpacity);
    opacity->addWidget(tbOpacity, 1);
    opacity->addWidget(spnOpacity);

    grpRotation = group(this, "grpRotation", false);
    lblRotation = caption(grpRotation, "lblRotation");
    spnRotation = named(new QDoubleSpinBox(grpRotation), "spnRotation");
    // Rotation runs from -360 to 360 degrees in steps of one decimal place.
    spnRotation->setRange(-360, 360);
    spnRotation->setDecimals(1);
    spnRotation->setSuffix(QStringLiteral("°"));
    spnRotation->setAlignment(Qt::AlignRight);
    auto *rotation = new QGridLayout(grpRotation);
    addRow(rotation, lblRotation, spnRotation);
}

void TEffectsDialog::buildTiles()
{
    grpTiles = group(this, "grpTiles", true);
    lblTileSpacing = caption(grpTiles, "lblTileSpacing");
    spnTileSpacing = spin(grpTiles, "spnTileSpacing", 0, 1000, StampEffects{}.tileSpacing);
    // Spacing is a percentage from 0 to 1000 that the arrows change ten at a time.
    spnTileSpacing->setSingleStep(10);
    spnTileSpacing->setSuffix(QStringLiteral(" %"));
    chkStaggered = named(new QCheckBox(grpTiles), "chkStaggered");
    auto *tiles = new QGridLayout(grpTiles);
    addRow(tiles, lblTileSpacing, spnTileSpacing);
    // The staggered box gets a row of its own, spanning both columns under the spacing row.
    tiles->addWidget(chkStaggered, tiles->rowCount(), 0, 1, 2);
}

void TEffectsDialog::buildOutline()
{
    grpOutline = group(this, "grpOutline", true);
    lblOutlineColor = caption(grpOutline, "lblOutlineColor");
    btnOutlineColor = swatchButton(grpOutline, "btnOutlineColor");
    lblOutlineWidth = caption(grpOutline, "lblOutlineWidth");
    spnOutlineWidth = spin(grpOutline, "spnOutlineWidth", 1, 50, StampEffects{}.outlineWidth);
    auto *outline = new QGridLayout(grpOutline);
    // The swatch button is aligned left, so it keeps its own width instead of stretching like the
    // spin boxes.
    addRow(outline, lblOutlineColor, btnOutlineColor, Qt::AlignLeft);
    addRow(outline, lblOutlineWidth, spnOutlineWidth);
}

void TEffectsDialog::buildShadow()
{
    grpShadow = group(this, "grpShadow", true);
    lblShadowColor = caption(grpShadow, "lblShadowColor");
    btnShadowColor = swatchButton(grpShadow, "btnShadowColor");
    lblShadowX = caption(grpShadow, "lblShadowX");
    // Shadow offsets run from -100 to 100, so the shadow can fall on any side.
    spnShadowX = spin(grpShadow, "spnShadowX", -100, 100, StampEffects{}.shadowOffsetX);
    lblShadowY = caption(grpShadow, "lblShadowY");
    spnShadowY = spin(grpShadow, "spnShadowY", -100, 100, StampEffects{}.shadowOffsetY);
    lblShadowSoftness = caption(grpShadow, "lblShadowSoftness");
    spnShadowSoftness = spin(grpShadow, "spnShadowSoftness", 0, 50, StampEffects{}.shadowSoftness);
    auto *shadow = new QGridLayout(grpShadow);
    addRow(shadow, lblShadowColor, btnShadowColor, Qt::AlignLeft);
    addRow(shadow, lblShadowX, spnShadowX);
    addRow(shadow, lblShadowY, spnShadowY);
    addRow(shadow, lblShadowSoftness, spnShadowSoftness);
}

void TEffectsDialog::connectControls()
{
    const auto reportChange = [this] { report(); };
    // Changing the size mode first enables or disables the percentage box, then reports.
    connect(lstScale, &QComboBox::currentIndexChanged, this, [this] {
        updateScaleSpin();
        report();
    });
    connect(spnScalePercent, &QSpinBox::valueChanged, this, reportChange);
    // The slider and the box show one value; the box reports it.
    connect(tbOpacity, &QSlider::valueChanged, spnOpacity, &QSpinBox::setValue);
    connect(spnOpacity, &QSpinBox::valueChanged, this, [this](int value) {
        tbOpacity->setValue(value);
        report();
    });
    connect(spnRotation, &QDoubleSpinBox::valueChanged, this, reportChange);
    connect(grpTiles, &QGroupBox::toggled, this, reportChange);
    connect(spnTileSpacing, &QSpinBox::valueChanged, this, reportChange);
    connect(chkStaggered, &QCheckBox::toggled, this, reportChange);
    connect(grpOutline, &QGroupBox::toggled, this, reportChange);
    connect(btnOutlineColor, &QPushButton::clicked, this,
            [this] { chooseColor(m_outlineColor, btnOutlineColor, m_outlineColorTitle); });
    connect(spnOutlineWidth, &QSpinBox::valueChanged, this, reportChange);
    connect(grpShadow, &QGroupBox::toggled, this, reportChange);
    connect(btnShadowColor, &QPushButton::clicked, this,
            [this] { chooseColor(m_shadowColor, btnShadowColor, m_shadowColorTitle); });
    for (QSpinBox *box : {spnShadowX, spnShadowY, spnShadowSoftness})
        connect(box, &QSpinBox::valueChanged, this, reportChange);
    // Close only hides the dialog; TForm1 keeps it and shows it again.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

StampEffects TEffectsDialog::effects() const
{
    StampEffects effects;
    // The list's index is -1 when the list is empty; std::max turns that into 0, which is the
    // stamp's own size.
    effects.scaleTo = StampScale(std::max(0, lstScale->currentIndex()));
    effects.scalePercent = spnScalePercent->value();
    effects.opacity = spnOpacity->value();
    effects.rotation = spnRotation->value();
    effects.tiled = grpTiles->isChecked();
    effects.tileSpacing = spnTileSpacing->value();
    effects.tileStaggered = chkStaggered->isChecked();
    effects.outline = grpOutline->isChecked();
    // Colours come from the members, not from controls, because the swatch buttons hold no value.
    effects.outlineColor = m_outlineColor;
    effects.outlineWidth = spnOutlineWidth->value();
    effects.shadow = grpShadow->isChecked();
    effects.shadowColor = m_shadowColor;
    effects.shadowOffsetX = spnShadowX->value();
    effects.shadowOffsetY = spnShadowY->value();
    effects.shadowSoftness = spnShadowSoftness->value();
    return effects;
}

void TEffectsDialog::setEffects(const StampEffects &effects)
{
    // Every setter below emits its change signal. Without this flag, each one would report a value
    // that is only partly updated.
    m_showing = true;
    // A size code from outside the list shows as the stamp's own size.
    const int scale = int(effects.scaleTo);
    // For example, a code of 7 shows entry 0, while a code of 2 shows "% of height".
    lstScale->setCurrentIndex(scale >= 0 && scale < lstScale->count() ? scale : 0);
    spnScalePercent->setValue(effects.scalePercent);
    spnOpacity->setValue(effects.opacity);
    // The slider is set directly because the first call runs before the box-to-slider connection
    // exists.
    tbOpacity->setValue(effects.opacity);
    spnRotation->setValue(effects.rotation);
    grpTiles->setChecked(effects.tiled);
    spnTileSpacing->setValue(effects.tileSpacing);
    chkStaggered->setChecked(effects.tileStaggered);
    grpOutline->setChecked(effects.outline);
    // Masking to 24 bits clears the top byte, so the colour compares and converts in the
    // 0x00BBGGRR form.
    m_outlineColor = effects.outlineColor & 0xFFFFFF;
    showSwatch(btnOutlineColor, m_outlineColor);
    spnOutlineWidth->setValue(effects.outlineWidth);
    grpShadow->setChecked(effects.shadow);
    m_shadowColor = effects.shadowColor & 0xFFFFFF;
    showSwatch(btnShadowColor, m_shadowColor);
    spnShadowX->setValue(effects.shadowOffsetX);
    spnShadowY->setValue(effects.shadowOffsetY);
    spnShadowSoftness->setValue(effects.shadowSoftness);
    // Enables or disables the percentage box for the size mode just set, since that may not have
    // emitted a change.
    updateScaleSpin();
    m_showing = false;
}

void TEffectsDialog::placeBeside(const QWidget &window)
{
    // Beside the window, so the preview stays in sight, as far as the screen allows.
    const QRect screen = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QSize size = frameGeometry().size();
    // The first choice is 8 pixels right of the window, aligned with its top.
    QPoint place(frame.right() + 1 + 8, frame.top());
    // For example, on a screen ending at x 1919, with the window's frame ending at 1600 and a
    // 400-wide dialog: 1609 + 400 = 2009, which is past 1920, so the dialog goes left of the
    // window instead.
    if (place.x() + size.width() > screen.right() + 1)
        place.setX(frame.left() - 8 - size.width());
    // Clamped to the screen. The std::max keeps the upper bound from falling below the lower one
    // when the dialog is wider than the screen, which std::clamp needs.
    place.setX(std::clamp(place.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
    place.setY(std::clamp(place.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
    move(place);
}

void TEffectsDialog::setTextStamp(bool text)
{
    m_textStamp = text;
    // Disabling the groups only greys them out; their checked state and values remain part of
    // effects().
    grpOutline->setEnabled(text);
    grpShadow->setEnabled(text);
    updateTextOnlyHint();
}

void TEffectsDialog::updateTextOnlyHint()
{
    // A disabled group says why it is disabled.
    const QString hint = m_textStamp ? QString() : m_textOnlyHint;
    // The tooltip is empty for text stamps, so the hint shows only while the groups are disabled.
    grpOutline->setToolTip(hint);
    grpShadow->setToolTip(hint);
}

void TEffectsDialog::applyLanguage(const TLanguage &language)
{
    // L looks a key up in the current language.
    const auto L = [&language](const char *key) { return language.GetText(QLatin1String(key)); };
    setWindowTitle(L("Effects"));
    grpSize->setTitle(L("EffectsSize"));
    const char *const scaleKeys[] = {"EffectsOwnSize", "EffectsOfWidth", "EffectsOfHeight", "EffectsOfShorterEdge",
                                     "EffectsOfLongerEdge"};
    // Entries are renamed by index, so the key list follows the same StampScale order as the
    // entries.
    for (int i = 0; i < lstScale->count(); ++i)
        lstScale->setItemText(i, L(scaleKeys[i]));
    grpOpacity->setTitle(L("EffectsOpacity"));
    grpRotation->setTitle(L("EffectsRotation"));
    lblRotation->setText(L("EffectsClockwise"));
    grpTiles->setTitle(L("EffectsTiles"));
    lblTileSpacing->setText(L("EffectsSpacing"));
    chkStaggered->setText(L("EffectsStaggered"));
    grpOutline->setTitle(L("EffectsOutline"));
    grpShadow->setTitle(L("EffectsShadow"));
    lblOutlineColor->setText(L("EffectsColour"));
    // Both colour rows use the same caption text.
    lblShadowColor->setText(L("EffectsColour"));
    lblOutlineWidth->setText(L("EffectsWidth"));
    lblShadowX->setText(L("EffectsOffsetX"));
    lblShadowY->setText(L("EffectsOffsetY"));
    lblShadowSoftness->setText(L("EffectsSoftness"));
    // A space goes between the number and the unit word, for example "3 px" if the language gives
    // "px".
    const QString pixels = u' ' + L("EffectsPixels");
    for (QSpinBox *box : {spnOutlineWidth, spnShadowX, spnShadowY, spnShadowSoftness})
        box->setSuffix(pixels);
    m_textOnlyHint = L("EffectsTextOnly");
    // The hint text has just changed, so it is put on the groups again.
    updateTextOnlyHint();
    m_outlineColorTitle = L("EffectsOutlineColour");
    m_shadowColorTitle = L("EffectsShadowColour");
    // The colour buttons show only a swatch, so their accessible names carry the titles.
    btnOutlineColor->setAccessibleName(m_outlineColorTitle);
    btnShadowColor->setAccessibleName(m_shadowColorTitle);
    btnClose->setText(L("Close"));
}

void TEffectsDialog::report()
{
    // Every report sends the whole set of effects, not only the control that changed.
    if (!m_showing)
        emit effectsChanged(effects());
}

void TEffectsDialog::updateScaleSpin()
{
    // The percentage means nothing while the stamp keeps its own size.
    spnScalePercent->setEnabled(lstScale->currentIndex() > 0);
}

void TEffectsDialog::chooseColor(quint32 &color, QPushButton *button, const QString &title)
{
    // The colour dialog starts at the current colour, converted from 0x00BBGGRR.
    const std::optional<QColor> chosen = m_dialogs.chooseColor(this, colorFromBgr(color), title);
    // When the user cancels, the colour, the swatch and the preview all stay as they were.
    if (!chosen)
        return;
    // The chosen colour is stored back in 24-bit form, then its swatch is redrawn and the change
    // reported.
    color = bgrFromColor(*chosen) & 0xFFFFFF;
    showSwatch(button, color);
    report();
}

} // namespace markwell
