// Configurations: saving and loading the settings, the list of named configurations.

#include "TForm1.h"

#include "ConfigFile.h"
#include "ConfigLocation.h"
#include "Dialogs.h"
#include "FormSurface.h"
#include "Placement.h"
#include "TPreviewThread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

#include <algorithm>

namespace markwell {

namespace {

const QString ConfigExtension = QStringLiteral(".config");

// A stored list code outside the list leaves the list without a selection.
void select(QComboBox *list, qint32 code)
{
    list->setCurrentIndex(code >= 0 && code < list->count() ? int(code) : -1);
}

} // namespace

TForm1::SaveOutcome TForm1::SaveConfig(const QString &path)
{
    const auto L = [this](const char *key) { return Language.GetText(QLatin1String(key)); };
    if (QFileInfo::exists(path) && path != StartupConfigPath &&
        !m_dialogs.askYesNo(this, L("Configuration") + u' ' + path + u' ' + L("LogExists"), L("FileExists")))
        return SaveOutcome::Declined;

    // Written beside the old file and renamed over it: a failed write never costs the
    // configuration that was there.
    QString error;
    // The start-up configuration remembers which named configuration is shown, so the
    // next start shows it again.
    const QString name = path == StartupConfigPath ? m_configName : QString();
    if (!writeConfigFile(path, currentSettings(), name, &error)) {
        m_dialogs.showMessage(this, L("Configuration") + u' ' + path + u' ' + L("LogCouldntBeSaved") + u'\n' + error,
                              MessageKind::Error);
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
}

bool TForm1::LoadConfig(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        // The first start speaks the user's language; a configuration that has gone
        // falls back to the default one.
        ApplyLanguage(path == StartupConfigPath ? m_firstStartLanguageFile : path);
        return false;
    }
    const ConfigFileResult config = readConfigFile(path);
    if (config.status == ConfigFileStatus::Unreadable) {
        m_dialogs.showMessage(this,
                              Language.GetText(QStringLiteral("Configuration")) + u' ' + path + u' ' +
                                  Language.GetText(QStringLiteral("LogCouldntBeLoaded")) + u'\n' + config.errorText,
                              MessageKind::Error);
        return false;
    }
    if (!config.ok()) {
        m_dialogs.showMessage(this, QStringLiteral("Invalid config file!"), MessageKind::Error);
        return false;
    }

    const StampSettings &s = config.settings;
    select(lstMarkType, qint32(s.markType));
    lstMarkTypeChange();
    txtMark->setText(s.markImagePath);
    Edit1->setText(s.markText);
    setMarkFont(s.markFont);
    select(lstMarkPosType, qint32(s.positionType));
    lstMarkPosTypeChange();
    txtXOffset->setText(s.xOffsetText);
    txtYOffset->setText(s.yOffsetText);
    select(lstXOffset, qint32(s.xOffsetFrom));
    select(lstYOffset, qint32(s.yOffsetFrom));
    lblMark->move(markerRect(s.markLeft, s.markTop, QSize()).topLeft());
    (s.destMode == DestMode::Custom ? radCustomDir : radOrigDir)->setChecked(true);
    txtDestFolder->setText(s.customFolder);
    (s.ifExists == IfExists::Overwrite ? radFEOverwrite
     : s.ifExists == IfExists::Skip    ? radFESkip
                                       : radFEAsk)
        ->setChecked(true);
    pcOutputSettings->setCurrentIndex(int(s.outputPage));
    select(lstOutputFormat, qint32(s.outputFormat));
    tbQuality->setValue(s.jpegQualityFromSource ? MaxJpegQuality + 1 : std::clamp(s.jpegQuality, 0, MaxJpegQuality));
    chkWebpLossless->setChecked(s.webpLossless);
    setEffects(s.effects);

    ApplyLanguage(s.languageFile);
    // A configuration that differs only in the stamp font or the effects renders a new
    // preview too.
    if (m_previewThread)
        m_previewThread->setForceRefresh();
    m_surface->update();
    m_configName = config.configurationName;
    return true;
}

void TForm1::FillConfigList()
{
    const QStringList names =
        QDir(ConfigDir).entryList({QStringLiteral("*") + ConfigExtension},
                                  QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (name != StartupConfigName)
            lstConfigs->addItem(name.chopped(ConfigExtension.size()));
    }
}

void TForm1::showConfigName(const QString &name)
{
    // Shown only as an entry of the list, which stands for a file that is there.
    const int index = name.isEmpty() ? -1 : lstConfigs->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    const QSignalBlocker blocker(lstConfigs);
    lstConfigs->setCurrentIndex(index);
    if (index < 0)
        lstConfigs->clearEditText();
    m_configName = index < 0 ? QString() : name;
}

void TForm1::btnSaveConfigClick()
{
    const QString name = lstConfigs->currentText();
    if (name.isEmpty()) {
        m_dialogs.showMessage(this, Language.GetText(QStringLiteral("EnterName")),
                              Language.GetText(QStringLiteral("Configuration")), MessageKind::Information);
        return;
    }
    const SaveOutcome outcome = SaveConfig(ConfigDir + name + ConfigExtension);
    if (outcome == SaveOutcome::Failed)
        return;
    if (outcome == SaveOutcome::Saved)
        m_configName = name;
    // The saved name becomes the selected entry. Left as mere edit text beside another
    // selected entry, the box would take it for a pick of that name when it loses the
    // focus, and load it over whatever was changed since.
    const QSignalBlocker blocker(lstConfigs);
    lstConfigs->addItem(name);
    lstConfigs->setCurrentIndex(lstConfigs->count() - 1);
}

void TForm1::lstConfigsChange()
{
    const QString name = lstConfigs->currentText();
    if (LoadConfig(ConfigDir + name + ConfigExtension))
        m_configName = name;
}

void TForm1::completeConfigName(const QString &typed)
{
    // The first entry that starts with the typed text completes it, the rest highlighted;
    // landing on another entry than the selected one selects and loads it.
    if (typed.isEmpty())
        return;
    for (int i = 0; i < lstConfigs->count(); ++i) {
        const QString entry = lstConfigs->itemText(i);
        if (!entry.startsWith(typed, Qt::CaseInsensitive))
            continue;
        const bool other = i != lstConfigs->currentIndex();
        {
            const QSignalBlocker blocker(lstConfigs);
            lstConfigs->setCurrentIndex(i);
        }
        lstConfigs->lineEdit()->setText(entry);
        lstConfigs->lineEdit()->setSelection(int(typed.size()), int(entry.size() - typed.size()));
        if (other)
            lstConfigsChange();
        return;
    }
}

} // namespace markwell
