/*
 * Runs the main window. The constructor builds the controls, works out the program, configuration
 * and language folders, loads the startup configuration, and starts the batch run and a
 * low-priority preview thread. The event handlers keep the panels, captions and stamp state in
 * step with the controls. currentSettings gathers all of that into one StampSettings for the run
 * and the preview. A close during a run is put off until the run ends. The destructor cuts the
 * controls off from the window, stops the preview thread and saves the startup configuration.
 */
#include "TForm1.h"

#include "BatchRun.h"
#include "CaptionGradient.h"
#include "ConfigLocation.h"
#include "Dialogs.h"
#include "DragStep.h"
#include "FormSurface.h"
#include "ImageOps.h"
#include "ImageWorker.h"
#include "LogMessages.h"
#include "ReadableImages.h"
#include "RunLog.h"
#include "TEffectsDialog.h"
#include "TPreviewThread.h"
#include "TStripedListBox.h"
#include "TaTagButton.h"
#include "WindowBatchHost.h"
#include "WindowPreviewHost.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

#include <algorithm>

namespace markwell {

namespace {

// The design's client area, in which every control's place is given.
constexpr QSize DesignClientSize{668, 481};
// The minimum size of the surface that holds the controls, set in the constructor.
constexpr QSize ClientSize{760, 469};

// Sends each log entry into the log combo box.
class ComboBoxLogSink final : public LogSink
{
public:
    // The sink keeps a reference to the window's pointer member, so it uses whichever box lstLog
    // points to at each entry.
    explicit ComboBoxLogSink(QComboBox *&box)
        : m_box(box)
    {
    }
    void appendEntry(const QString &entry) override
    {
        m_box->addItem(entry);
        // The closed box always shows the newest entry.
        m_box->setCurrentIndex(m_box->count() - 1);
    }

private:
    // A reference to a pointer, not the pointer itself.
    QComboBox *&m_box;
};

QString withSlash(QString folder)
{
    // "/opt/app" becomes "/opt/app/", and an empty folder becomes "/".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// The file types the picture and file dialogs offer; the first is selected.
QStringList imageFileFilters()
{
    QStringList patterns;
    for (const QString &suffix : readableImageSuffixes())
        patterns << QStringLiteral("*.") + suffix;
    // The first entry lists every readable suffix: suffixes {"png", "jpg"} give "All supported
    // (*.png *.jpg)".
    return {QStringLiteral("All supported (%1)").arg(patterns.join(u' ')),
            QStringLiteral("JPEG (*.jpg *.jpeg *.jpe)"),
            QStringLiteral("Photoshop (*.psd)"),
            QStringLiteral("Tag Image File Format (*.tif *.tiff)"),
            QStringLiteral("Portable Network Graphics (*.png)"),
            QStringLiteral("Targa (*.tga)"),
            QStringLiteral("Windows Bitmap (*.bmp)"),
            QStringLiteral("GIF (*.gif)"),
            QStringLiteral("WebP (*.webp)"),
            QStringLiteral("HEIF (*.heic *.heif)"),
            QStringLiteral("AVIF (*.avif)"),
            QStringLiteral("JPEG XL (*.jxl)")};
}

QFont windowFont()
{
    QFont font(defaultFontFace());
    // The size is set in pixels, so the window text has the same height whatever the screen's DPI.
    font.setPixelSize(12);
    return font;
}

} // namespace

TForm1::TForm1(const QString &programFolder, Dialogs &dialogs, const QStringList &commandLine, QWidget *parent,
               const QString &messagesLocale)
    : QMainWindow(parent)
    , m_dialogs(dialogs)
    , m_layout(DesignClientSize)
{
    setWindowTitle(QStringLiteral("Orbisoft Markwell"));
    setFont(windowFont());
    // The controls must exist before the font sample is set and before the handlers are connected.
    buildControls();
    m_markFont.face = defaultFontFace();
    updateFontSample();
    connectHandlers();

    // Every other folder is built from AppDir, so it needs its trailing slash.
    AppDir = withSlash(programFolder);
    ConfigDir = configurationFolder(AppDir);
    LanguagesDir = AppDir + QStringLiteral("languages/");
    // The language file chosen from the locale is kept for a first start; the loaded configuration
    // may name a different one.
    m_firstStartLanguageFile = LanguagesDir + languageFileNameForLocale(messagesLocale);
    VersionText = QStringLiteral("1.5");

    // The client area is set first; the window can never be made smaller than that.
    m_surface->setMinimumSize(ClientSize);
    // The window first takes the size its contents need; that size then becomes its minimum.
    resize(minimumSizeHint());
    setMinimumSize(size());
    // The controls are placed for the surface's size relative to the design's client area.
    layoutControls();

    lstLog->clear();
    // The log box is emptied before the sink and the run log start writing to it.
    m_logSink = std::make_unique<ComboBoxLogSink>(lstLog);
    m_runLog = std::make_unique<RunLog>(*m_logSink);

    // The configuration list and the language menu are filled before the startup configuration is
    // loaded into the controls.
    FillConfigList();
    BuildLanguageMenu();
    StartupConfigPath = ConfigDir + StartupConfigName;
    LoadConfig(StartupConfigPath);
    showConfigName(m_configName);

    // The preview file is placed in the configuration folder, and its path must be set before the
    // preview thread is made with it.
    PreviewFilePath = ConfigDir + QStringLiteral("markwell_preview.bmp");

    m_batchHost = std::make_unique<WindowBatchHost>(*this);
    m_imageWorker = std::make_unique<ImageWorker>();
    // The batch run, the image worker and the preview thread are made after the configuration is
    // loaded, and they refer to objects that this window owns.
    m_batchRun = std::make_unique<BatchRun>(*m_batchHost, Language, *m_imageWorker);
    m_previewHost = std::make_unique<WindowPreviewHost>(*this);
    m_previewThread = std::make_unique<TPreviewThread>(*m_previewHost, this, PreviewFilePath);
    m_previewThread->start(QThread::LowestPriority);

    // The caption gradient runs from the active highlight colour to a version of it lightened to
    // 160 percent.
    GradientBitmap = BuildCaptionGradient(palette().color(QPalette::Active, QPalette::Highlight),
                                          palette().color(QPalette::Active, QPalette::Highlight).lighter(160));

    // The log's first entry is the start message; paths from the command line are added to the
    // file list after it.
    AddToLog(startedMessage(Language, VersionText));
    appendCommandLine(commandLine);
}

TForm1::~TForm1()
{
    // Destroying the controls moves the focus and makes them signal (the configuration
    // box reports a selection when it loses the focus) after this object is gone: they
    // are cut off from it first.
    lblMark->removeEventFilter(this);
    // Every signal from a child to this window is cut, not only the configuration box's.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    // The thread is stopped before the configuration is saved and before the window's members go.
    stopPreviewThread();
    SaveConfig(StartupConfigPath);
}

void TForm1::stopPreviewThread()
{
    // The thread may be waiting for a capture from this window or rendering; it is woken,
    // and it reads no control and shows no picture once it has been asked to stop.
    if (m_previewThread) {
        m_previewThread->requestStop();
        // Waits until the thread has ended.
        m_previewThread->wait();
    }
}

void TForm1::connectHandlers()
{
    connect(btnProceed, &QPushButton::clicked, this, &TForm1::btnProceedClick);
    // The menu action and the button share one handler, and so do the file-list actions further
    // down.
    connect(Proceed1, &QAction::triggered, this, &TForm1::btnProceedClick);
    connect(FileExit, &QAction::triggered, this, &TForm1::FileExitClick);
    connect(AddFiles, &QAction::triggered, this, &TForm1::btnAddFilesClick);
    connect(RemFiles, &QAction::triggered, this, &TForm1::btnRemFilesClick);
    connect(ClearList, &QAction::triggered, this, &TForm1::btnClearFilesClick);
    connect(btnAddFiles, &TaTagButton::clicked, this, &TForm1::btnAddFilesClick);
    connect(lstFiles, &TStripedListBox::filesTurnedAway, this,
            [this](const QStringList &paths) { AddToLog(notAddedMessage(Language, paths)); });
    connect(btnRemFiles, &TaTagButton::clicked, this, &TForm1::btnRemFilesClick);
    connect(btnClearFiles, &TaTagButton::clicked, this, &TForm1::btnClearFilesClick);
    // activated fires only when the user picks an entry, not when code sets the index.
    connect(lstMarkType, &QComboBox::activated, this, &TForm1::lstMarkTypeChange);
    connect(lstMarkPosType, &QComboBox::activated, this, &TForm1::lstMarkPosTypeChange);
    connect(Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
    connect(tbQuality, &QSlider::valueChanged, this, &TForm1::tbQualityChange);
    // currentIndexChanged also fires when the configuration sets the format, so the quality
    // captions follow it.
    connect(lstOutputFormat, &QComboBox::currentIndexChanged, this, &TForm1::lstOutputFormatChange);
    // The lossless box changes the same captions and enabling as the format does.
    connect(chkWebpLossless, &QCheckBox::toggled, this, &TForm1::lstOutputFormatChange);
    connect(btnSetMark, &TaTagButton::clicked, this, &TForm1::btnSetMarkClick);
    connect(btnSetFont, &QPushButton::clicked, this, &TForm1::btnSetFontClick);
    connect(btnSetDir, &TaTagButton::clicked, this, &TForm1::btnSetDirClick);
    connect(btnEffects, &TaTagButton::clicked, this, &TForm1::btnEffectsClick);
    connect(chkSnap, &QCheckBox::clicked, this, &TForm1::chkSnapClick);
    // Mouse presses, moves and releases on the stamp label reach eventFilter.
    lblMark->installEventFilter(this);
    connect(btnSaveConfig, &TaTagButton::clicked, this, &TForm1::btnSaveConfigClick);
    connect(lstConfigs, &QComboBox::activated, this, &TForm1::lstConfigsChange);
    // textEdited fires only on the user's typing, so setting the text while completing a name does
    // not call completeConfigName again.
    connect(lstConfigs->lineEdit(), &QLineEdit::textEdited, this, &TForm1::completeConfigName);
    // Qt's own completer is switched off; completeConfigName does the completing.
    lstConfigs->setCompleter(nullptr);
    connect(HelpContents1, &QAction::triggered, this, &TForm1::Contents1Click);
    connect(HelpIndex, &QAction::triggered, this, &TForm1::HelpIndexExecute);
    connect(HelpTutorials, &QAction::triggered, this, &TForm1::HelpTutorialsExecute);
    connect(ContactOrbisoft1, &QAction::triggered, this, &TForm1::ContactOrbisoft1Click);
    connect(HelpAbout, &QAction::triggered, this, &TForm1::HelpAboutClick);
}

void TForm1::AddToLog(const QString &message)
{
    m_runLog->AddToLog(message);
}

void TForm1::widenScrollWidthFor(const QString &path)
{
    // The width is the path's text width plus 8 pixels of margin.
    const int width = lstFiles->fontMetrics().horizontalAdvance(path) + 8;
    // The scroll width only grows here; clearing the list sets it back to 0.
    if (lstFiles->ScrollWidth() < width)
        lstFiles->SetScrollWidth(width);
}

void TForm1::appendCommandLine(const QStringList &paths)
{
    // Paths are added in order. No path is checked and duplicates are kept.
    for (const QString &path : paths) {
        widenScrollWidthFor(path);
        lstFiles->addItem(path);
    }
}

void TForm1::btnProceedClick()
{
    m_batchRun->btnProceedClick();
    // The run may return while it is still busy. If a close was asked for during the run, the
    // window closes only once the run is idle.
    if (m_closeAfterRun && !m_batchRun->busy())
        close();
}

void TForm1::btnAddFilesClick()
{
    // A cancelled dialog gives an empty list, which adds nothing.
    const QStringList paths = m_dialogs.chooseFilesToOpen(this, imageFileFilters());
    appendCommandLine(paths);
}

void TForm1::btnRemFilesClick()
{
    lstFiles->DeleteSelected();
}

void TForm1::btnClearFilesClick()
{
    lstFiles->clear();
    // The list is empty, so no path needs scroll width any more.
    lstFiles->SetScrollWidth(0);
}

void TForm1::FileExitClick()
{
    close();
}

void TForm1::lstMarkTypeChange()
{
    // Index 0 shows the picture-stamp panel and index 1 the text-stamp panel; any other index
    // leaves both as they are.
    if (lstMarkType->currentIndex() == 0) {
        pnlTextMark->hide();
        pnlPicMark->show();
    } else if (lstMarkType->currentIndex() == 1) {
        pnlPicMark->hide();
        pnlTextMark->show();
    }
    if (m_effectsDialog)
        m_effectsDialog->setTextStamp(lstMarkType->currentIndex() == int(MarkType::Text));
    updateEffectsHint();
}

void TForm1::lstMarkPosTypeChange()
{
    if (lstMarkPosType->currentIndex() == 0) {
        pnlRelPos->hide();
        // The snap box belongs to the dragged position only, so it shows only with the
        // relative-position panel.
        chkSnap->hide();
        pnlAbsPos->show();
    } else if (lstMarkPosType->currentIndex() == 1) {
        pnlAbsPos->hide();
        pnlRelPos->show();
        chkSnap->show();
    }
    // Repaints the surface after the panels change.
    m_surface->update();
}

void TForm1::Edit1Change()
{
    // The sample shows the stamp text as it is typed.
    lblFontSample->setText(Edit1->text());
}

void TForm1::tbQualityChange()
{
    // The notch past 99 keeps the compression of JPEG sources; WebP results are made at 99
    // there, and the caption says so.
    const bool webp = lstOutputFormat->currentIndex() == int(OutputFormat::WebP);
    // Three cases: up to MaxJpegQuality the slider's number is shown. Above it, WebP shows
    // MaxJpegQuality, and other formats show the translated "quality from source" text.
    lblQuality->setText(tbQuality->value() <= MaxJpegQuality ? QString::number(tbQuality->value())
                        : webp                               ? QString::number(MaxJpegQuality)
                                                             : Language.GetText(QStringLiteral("QualityFromSource")));
}

void TForm1::lstOutputFormatChange()
{
    // WebP results are lossy at the slider's quality, or lossless, which the box beside the
    // quality caption chooses; the slider does not apply to lossless results.
    const bool webp = lstOutputFormat->currentIndex() == int(OutputFormat::WebP);
    Label2->setText(Language.GetText(webp ? QStringLiteral("WebpQuality") : QStringLiteral("JPEGQuality")));
    // The box is resized to its text first, so the height used to centre it is current.
    chkWebpLossless->adjustSize();
    const int captionEnd = Label2->x() + Label2->fontMetrics().horizontalAdvance(Label2->text());
    // The lossless box goes 8 pixels after the caption's text, centred on it: a caption at y 100
    // that is 20 high, with a box 16 high, puts the box at y 102.
    chkWebpLossless->move(captionEnd + 8, Label2->y() + (Label2->height() - chkWebpLossless->height()) / 2);
    chkWebpLossless->setVisible(webp);
    const bool lossless = webp && chkWebpLossless->isChecked();
    // Only lossless WebP disables the slider and its caption.
    tbQuality->setEnabled(!lossless);
    lblQuality->setEnabled(!lossless);
    // The quality caption depends on the format, so it is rewritten too.
    tbQualityChange();
}

void TForm1::btnSetMarkClick()
{
    const QString path = m_dialogs.chooseFileToOpen(this, imageFileFilters());
    // Cancelling leaves the stamp path as it was.
    if (!path.isEmpty())
        txtMark->setText(path);
}

void TForm1::btnSetFontClick()
{
    QFont start(m_markFont.face);
    // The dialog starts at one point at least, even when the stored size is 0.
    start.setPointSize(std::max(1, m_markFont.pointSize));
    start.setBold(m_markFont.bold);
    start.setItalic(m_markFont.italic);
    start.setUnderline(m_markFont.underline);
    start.setStrikeOut(m_markFont.strikeOut);
    if (const auto chosen = m_dialogs.chooseFont(this, {start, m_markFont.color})) {
        StampFont font;
        font.face = chosen->font.family();
        font.pointSize =
            chosen->font.pointSize() > 0 ? chosen->font.pointSize() : std::max(1, chosen->font.pixelSize() * 72 / 96);
        // The colour is kept to 24 bits, in the 0x00BBGGRR form.
        font.color = chosen->color & 0xFFFFFF;
        font.bold = chosen->font.bold();
        font.italic = chosen->font.italic();
        font.underline = chosen->font.underline();
        font.strikeOut = chosen->font.strikeOut();
        m_markFont = font;
        // The stamp font is not among the values the preview compares.
        m_previewThread->setForceRefresh();
    }
    // The sample is redrawn whether or not a font was chosen.
    updateFontSample();
}

void TForm1::btnSetDirClick()
{
    const QString folder = m_dialogs.chooseFolder(this, QStringLiteral("Choose a destination folder"));
    if (!folder.isEmpty()) {
        txtDestFolder->setText(folder);
        // Choosing a folder also selects the custom destination.
        radCustomDir->setChecked(true);
    }
}

void TForm1::btnEffectsClick()
{
    // The dialog stays open beside the window, which goes on taking input.
    if (!m_effectsDialog) {
        // The dialog is made once and owned by this window; later clicks only show it again.
        m_effectsDialog = new TEffectsDialog(m_dialogs, this);
        m_effectsDialog->applyLanguage(Language);
        m_effectsDialog->setTextStamp(lstMarkType->currentIndex() == int(MarkType::Text));
        // The dialog is filled before it is connected, so this first setEffects reports nothing.
        m_effectsDialog->setEffects(m_effects);
        connect(m_effectsDialog, &TEffectsDialog::effectsChanged, this, &TForm1::effectsChange);
        m_effectsDialog->adjustSize();
        // It is placed beside the window only when it is made, so a position the user chose later
        // is kept.
        m_effectsDialog->placeBeside(*this);
    }
    m_effectsDialog->show();
    m_effectsDialog->raise();
    m_effectsDialog->activateWindow();
}

// Setting effects from outside, for example from a configuration.
void TForm1::setEffects(const StampEffects &effects)
{
    m_effects = effects;
    // An open dialog shows the new effects, and its m_showing flag keeps it from reporting them
    // back.
    if (m_effectsDialog)
        m_effectsDialog->setEffects(effects);
    updateEffectsHint();
}

// Called by the dialog on every change. It does not write the effects back into the dialog, which
// already shows them.
void TForm1::effectsChange(const StampEffects &effects)
{
    m_effects = effects;
    updateEffectsHint();
    // The effects are not among the values the preview compares.
    if (m_previewThread)
        m_previewThread->setForceRefresh();
}

void TForm1::chkSnapClick()
{
    // Snapping reaches 10 pixels while the box is checked and is off at 0 otherwise; dragStep
    // receives this distance.
    SnapDistance = chkSnap->isChecked() ? 10 : 0;
}

void TForm1::lblMarkMouseDown(QPoint position)
{
    Dragging = true;
    DragStartX = position.x();
    // The press point is relative to the label, so a drag keeps the grab point under the pointer.
    DragStartY = position.y();
}

void TForm1::lblMarkMouseMove(QPoint position)
{
    // Moves without a pressed button do nothing.
    if (!Dragging)
        return;
    // dragStep works out the label's new place from its geometry, the pointer, the grab point,
    // Shape1's geometry and the snap distance.
    lblMark->move(dragStep(lblMark->geometry(), position, {DragStartX, DragStartY}, Shape1->geometry(), SnapDistance));
}

void TForm1::lblMarkMouseUp()
{
    Dragging = false;
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // Return or Enter on the proceed button clicks it if it is enabled, and the key is consumed
    // either way.
    if (watched == btnProceed && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Auto-repeated key presses are not turned into clicks here, so holding the key down does
        // not start several runs.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat()) {
            if (btnProceed->isEnabled())
                btnProceed->click();
            return true;
        }
    }
    if (watched == lblMark) {
        // The stamp label's mouse events are all consumed once they are handled here.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            lblMarkMouseDown(static_cast<QMouseEvent *>(event)->position().toPoint());
            return true;
        case QEvent::MouseMove:
            lblMarkMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            lblMarkMouseUp();
            return true;
        default:
            break;
        }
    }
    // All other events go on to the default handling.
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The window is reported visible only after Qt has shown it.
    m_previewHost->setWindowVisible(true);
}

void TForm1::hideEvent(QHideEvent *event)
{
    // The preview host learns of the hide before Qt hides the window.
    m_previewHost->setWindowVisible(false);
    QMainWindow::hideEvent(event);
}

void TForm1::setMarkFont(const StampFont &font)
{
    m_markFont = font;
    updateFontSample();
}

void TForm1::updateFontSample()
{
    // The sample shows the stamp's own font, at the size it has on an image.
    lblFontSample->setFont(stampQFont(m_markFont));
    // The background is the complement of each colour channel: text 0x0000FF gets a 0xFFFF00
    // background. The 24-bit mask keeps each byte at FF or less, so the subtraction never borrows.
    const quint32 color = m_markFont.color & 0xFFFFFF;
    QPalette palette = lblFontSample->palette();
    palette.setColor(QPalette::WindowText, colorFromBgr(color));
    palette.setColor(QPalette::Window, colorFromBgr(0xFFFFFF - color));
    lblFontSample->setPalette(palette);
}

StampSettings TForm1::currentSettings() const
{
    StampSettings s;
    // The combo indexes are turned straight into enum values, so each list's order must match its
    // enum.
    s.markType = MarkType(lstMarkType->currentIndex());
    s.markImagePath = txtMark->text();
    s.markText = Edit1->text();
    s.markFont = m_markFont;
    s.positionType = PositionType(lstMarkPosType->currentIndex());
    s.xOffsetText = txtXOffset->text();
    s.yOffsetText = txtYOffset->text();
    s.xOffsetFrom = XOffsetFrom(lstXOffset->currentIndex());
    s.yOffsetFrom = YOffsetFrom(lstYOffset->currentIndex());
    // The label's place on the surface is saved as the stamp's dragged position.
    s.markLeft = lblMark->x();
    s.markTop = lblMark->y();
    s.destMode = radCustomDir->isChecked() ? DestMode::Custom : DestMode::Original;
    s.customFolder = txtDestFolder->text();
    // Ask is used when neither overwrite nor skip is checked.
    s.ifExists = radFEOverwrite->isChecked() ? IfExists::Overwrite
                 : radFESkip->isChecked()    ? IfExists::Skip
                                             : IfExists::Ask;
    s.outputPage = OutputPage(pcOutputSettings->currentIndex());
    s.outputFormat = OutputFormat(lstOutputFormat->currentIndex());
    // A slider value above MaxJpegQuality means quality from source; the stored quality is then
    // MaxJpegQuality.
    s.jpegQualityFromSource = tbQuality->value() > MaxJpegQuality;
    s.jpegQuality = std::min(tbQuality->value(), MaxJpegQuality);
    s.webpLossless = chkWebpLossless->isChecked();
    s.languageFile = LanguageFile;
    s.effects = m_effects;
    return s;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The run is on the stack below the event loop that delivered this close: ask it
    // to stop, and close once it has.
    if (m_batchRun && m_batchRun->busy()) {
        // A close while the run is busy asks the run to stop, marks the window to close afterwards
        // and refuses this close.
        if (m_batchRun->tag() == 1)
            m_batchRun->btnProceedClick();
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    // Once the window accepts the close, the effects dialog is closed too.
    QMainWindow::closeEvent(event);
    if (m_effectsDialog)
        m_effectsDialog->close();
}

void TForm1::layoutControls()
{
    // Called from the constructor after the window's size is fixed.
    m_layout.apply(m_surface->size());
}

} // namespace markwell
