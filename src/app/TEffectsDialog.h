#pragma once

#include "StampEffects.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace markwell {

class Dialogs;
class TLanguage;

// The stamp effects, in a small window that stays open beside the main one: every change
// of a control is reported at once, so the preview follows the user's hand.
class TEffectsDialog : public QDialog
{
    Q_OBJECT

public:
    TEffectsDialog(Dialogs &dialogs, QWidget *parent);

    // The effects as the controls hold them.
    StampEffects effects() const;
    // Shows `effects` in the controls without reporting a change.
    void setEffects(const StampEffects &effects);
    // Outline and shadow are drawn on text stamps only: for a picture their groups are disabled.
    void setTextStamp(bool text);
    void applyLanguage(const TLanguage &language);
    // Moves the dialog next to `window`, on the side where it fits.
    void placeBeside(const QWidget &window);

    QGroupBox *grpSize = nullptr;
    QSpinBox *spnScalePercent = nullptr;
    QComboBox *lstScale = nullptr;
    QGroupBox *grpOpacity = nullptr;
    QSlider *tbOpacity = nullptr;
    QSpinBox *spnOpacity = nullptr;
    QGroupBox *grpRotation = nullptr;
    QLabel *lblRotation = nullptr;
    QDoubleSpinBox *spnRotation = nullptr;
    QGroupBox *grpTiles = nullptr;
    QLabel *lblTileSpacing = nullptr;
    QSpinBox *spnTileSpacing = nullptr;
    QCheckBox *chkStaggered = nullptr;
    QGroupBox *grpOutline = nullptr;
    QLabel *lblOutlineColor = nullptr;
    QPushButton *btnOutlineColor = nullptr;
    QLabel *lblOutlineWidth = nullptr;
    QSpinBox *spnOutlineWidth = nullptr;
    QGroupBox *grpShadow = nullptr;
    QLabel *lblShadowColor = nullptr;
    QPushButton *btnShadowColor = nullptr;
    QLabel *lblShadowX = nullptr;
    QSpinBox *spnShadowX = nullptr;
    QLabel *lblShadowY = nullptr;
    QSpinBox *spnShadowY = nullptr;
    QLabel *lblShadowSoftness = nullptr;
    QSpinBox *spnShadowSoftness = nullptr;
    QPushButton *btnClose = nullptr;

signals:
    void effectsChanged(const markwell::StampEffects &effects);

private:
    void buildSizeAndLook();
    void buildTiles();
    void buildOutline();
    void buildShadow();
    void connectControls();
    void report();
    void updateScaleSpin();
    void updateTextOnlyHint();
    void chooseColor(quint32 &color, QPushButton *button, const QString &title);

    Dialogs &m_dialogs;
    quint32 m_outlineColor = StampEffects{}.outlineColor; // 0x00BBGGRR
    quint32 m_shadowColor = StampEffects{}.shadowColor;
    QString m_outlineColorTitle;
    QString m_shadowColorTitle;
    QString m_textOnlyHint;
    bool m_textStamp = false;
    bool m_showing = false; // the controls are being set from outside: no change to report
};

} // namespace markwell
