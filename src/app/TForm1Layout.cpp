// Builds the window's controls with the geometry, anchors and built-in state of the
// window design. Captions here are the built-in English texts that stand until a
// language is applied.

#include "ControlsResources.h"
#include "FormSurface.h"
#include "MarkerSize.h"
#include "ReadableImages.h"
#include "TForm1.h"
#include "TStripedListBox.h"
#include "TaTagButton.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

namespace markwell {

namespace {

// The anchors of every control outside the file list column; only lstFiles and lstLog, which
// stretch with the window, use other combinations.
constexpr int TopRight = AnchorTop | AnchorRight;

// Sets the object name and hands back the same pointer with its own type, so creation, naming and
// assignment fit in one expression.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Frames are raised unless asked otherwise, and only pnlPreview asks for sunken. Filling the
// background makes the panel paint its palette colour instead of showing the surface beneath it.
QFrame *panel(QWidget *parent, const char *name, QFrame::Shadow shadow = QFrame::Raised)
{
    auto *frame = named(new QFrame(parent), name);
    frame->setFrameStyle(QFrame::Panel | shadow);
    frame->setAutoFillBackground(true);
    return frame;
}

QLabel *label(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    auto *result = named(new QLabel(caption, parent), name);
    // Captions come from language files and are shown as written, never as markup.
    result->setTextFormat(Qt::PlainText);
    result->setGeometry(geometry);
    return result;
}

// Items go in before the index is set, so index must name one of them; each caller here passes 0
// or 1.
QComboBox *dropDown(QWidget *parent, const char *name, const QStringList &items, int index)
{
    auto *combo = named(new QComboBox(parent), name);
    combo->addItems(items);
    combo->setCurrentIndex(index);
    return combo;
}

// Every tag button gets elevation 25 and its glyph from the given path. Callers pass white, (255,
// 243, 156) with the folder glyph or (255, 0, 255) with the floppy glyph.
TaTagButton *tagButton(QWidget *parent, const char *name, const QString &glyph, const QColor &transparent)
{
    auto *button = named(new TaTagButton(parent), name);
    button->SetElevation(25);
    button->SetGlyph(QImage(glyph));
    button->SetTransparentColor(transparent);
    return button;
}

} // namespace

// Builds the whole window in one pass. m_surface comes first because every control is its child or
// grandchild. The sections run in Tab order, since Qt's default focus chain follows the order in
// which widgets are created.
void TForm1::buildControls()
{
    initControlsResources();
    m_surface = new FormSurface(*this, this);
    m_surface->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(m_surface);

    buildMenus();
    buildFileListPanel();
    buildStampPanels();
    buildPositionPanels();
    buildOptionsPanel();
    buildOutputPages();
    buildPreviewAndProceed();
}

void TForm1::buildMenus()
{
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    Proceed1 = named(mnuFile->addAction(QStringLiteral("Proceed")), "Proceed1");
    mnuFile->addSeparator();
    FileExit = named(mnuFile->addAction(QStringLiteral("&Exit")), "FileExit");

    FileList1 = menuBar()->addMenu(QStringLiteral("File &List"));
    FileList1->setObjectName(QStringLiteral("FileList1"));
    // Actions made by addAction belong to their menu, but these three get the window as parent
    // instead. Both FileList1 and PopupMenu1 show the same objects, so one shortcut and one
    // trigger serve both.
    AddFiles = named(new QAction(QStringLiteral("&Add Files"), this), "AddFiles");
    AddFiles->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    RemFiles = named(new QAction(QStringLiteral("&Remove Files"), this), "RemFiles");
    RemFiles->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    ClearList = named(new QAction(QStringLiteral("&Clear List"), this), "ClearList");
    ClearList->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    FileList1->addActions({AddFiles, RemFiles, ClearList});

    mnuLanguages = menuBar()->addMenu(QStringLiteral("Language"));
    mnuLanguages->setObjectName(QStringLiteral("mnuLanguages"));

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    HelpContents1 = named(new QAction(QStringLiteral("&Contents"), this), "HelpContents1");
    HelpContents1->setShortcut(QKeySequence(Qt::Key_F1));
    HelpIndex = named(new QAction(QStringLiteral("I&ndex"), this), "HelpIndex");
    HelpIndex->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    HelpTutorials = named(new QAction(QStringLiteral("Tutorials"), this), "HelpTutorials");
    HelpTutorials->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    mnuHelp->addActions({HelpContents1, HelpIndex, HelpTutorials});
    mnuHelp->addSeparator();
    ContactOrbisoft1 = named(mnuHelp->addAction(QStringLiteral("Contact &Orbisoft")), "ContactOrbisoft1");
    HelpAbout = named(mnuHelp->addAction(QStringLiteral("&About")), "HelpAbout");

    // Never added to the menu bar; lstFiles opens it at the point the user clicks.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions({AddFiles, RemFiles, ClearList});
}

void TForm1::buildFileListPanel()
{
    lstFiles = named(new TStripedListBox(m_surface), "lstFiles");
    lstFiles->SetStripeDifference(20);
    lstFiles->SetShowIcons(true);
    lstFiles->SetAcceptFiles(true);
    // Builds one pattern list from the readable image suffixes: suffixes png and jpg give
    // "*.png;*.jpg".
    lstFiles->SetFileFilter(QStringLiteral("*.") + readableImageSuffixes().join(QStringLiteral(";*.")));
    lstFiles->SetItemHeight(20);
    lstFiles->SetMultiSelect(true);
    lstFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the requested point in its viewport's coordinates, so the point is
    // mapped from the viewport to the screen.
    connect(lstFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(lstFiles->viewport()->mapToGlobal(at)); });
    // The file list alone stretches in both directions with the window; the rectangle reads x, y,
    // width, height.
    m_layout.add(lstFiles, {8, 32, 205, 386}, AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);

    btnAddFiles = tagButton(m_surface, "btnAddFiles", glyphs::plus, Qt::white);
    btnRemFiles = tagButton(m_surface, "btnRemFiles", glyphs::minus, Qt::white);
    btnClearFiles = tagButton(m_surface, "btnClearFiles", glyphs::cross, Qt::white);
    const QList<std::pair<TaTagButton *, QString>> fileButtons = {{btnAddFiles, QStringLiteral("Add Files")},
                                                                  {btnRemFiles, QStringLiteral("Remove Files")},
                                                                  {btnClearFiles, QStringLiteral("Clear List")}};
    // The buttons start at x 140 and step 24, being 23 wide with a gap of 1, giving 140, 164 and
    // 188. The last ends at 211, inside the list's span of 8 to 213, on the bar at y 10 above the
    // list.
    int left = 140;
    for (const auto &[button, hint] : fileButtons) {
        // The buttons stand on the file list's header bar, in its colours.
        button->SetBackgroundColor(ControlColor(QPalette::Highlight));
        button->SetFontColor(ControlColor(QPalette::HighlightedText));
        button->setToolTip(hint);
        m_layout.add(button, {left, 10, 23, 17}, TopRight);
        left += 24;
    }

    // Sits under the file list, keeps to the bottom edge and stretches sideways with the window.
    lstLog = named(new QComboBox(m_surface), "lstLog");
    m_layout.add(lstLog, {8, 444, 205, 21}, AnchorLeft | AnchorRight | AnchorBottom);
}

void TForm1::buildStampPanels()
{
    // The effects button stands at the right end of the Stamp header bar, as the file
    // list's buttons stand on theirs; it comes first in the Tab order of the section.
    btnEffects = tagButton(m_surface, "btnEffects", glyphs::effects, Qt::white);
    btnEffects->SetBackgroundColor(ControlColor(QPalette::Highlight));
    btnEffects->SetFontColor(ControlColor(QPalette::HighlightedText));
    btnEffects->setFocusPolicy(Qt::TabFocus); // reachable with Tab, never focused by a click
    btnEffects->setToolTip(QStringLiteral("Effects"));
    // x 412 plus width 23 ends at 435, inside the 220 to 437 column, on the same y 10 bar height
    // as the list's buttons.
    m_layout.add(btnEffects, {412, 10, 23, 17}, TopRight);

    // Index 0, Picture, matches the starting panels: pnlPicMark is shown and pnlTextMark hidden.
    lstMarkType = dropDown(m_surface, "lstMarkType", {QStringLiteral("Picture"), QStringLiteral("Text")}, 0);
    m_layout.add(lstMarkType, {220, 32, 217, 21}, TopRight);

    pnlPicMark = panel(m_surface, "pnlPicMark");
    Label4 = label(pnlPicMark, "Label4", QStringLiteral("Stamp :"), {6, 8, 44, 17});
    txtMark = named(new QLineEdit(pnlPicMark), "txtMark");
    // Disabled, so the user can't type in it.
    txtMark->setEnabled(false);
    txtMark->setGeometry(52, 6, 137, 21);
    btnSetMark = tagButton(pnlPicMark, "btnSetMark", glyphs::folder, QColor(255, 243, 156));
    btnSetMark->setFocusPolicy(Qt::TabFocus); // reachable with Tab, never focused by a click
    btnSetMark->setGeometry(192, 6, 21, 21);
    m_layout.add(pnlPicMark, {220, 56, 217, 33}, TopRight);

    pnlTextMark = panel(m_surface, "pnlTextMark");
    Label5 = label(pnlTextMark, "Label5", QStringLiteral("Text :"), {6, 8, 40, 17});
    // Starts with the default text of StampSettings, and lblFontSample below it starts with the
    // same text.
    Edit1 = named(new QLineEdit(StampSettings{}.markText, pnlTextMark), "Edit1");
    Edit1->setGeometry(44, 6, 169, 21);
    Label6 = label(pnlTextMark, "Label6", QStringLiteral("Font :"), {6, 32, 40, 17});
    lblFontSample = label(pnlTextMark, "lblFontSample", Edit1->text(), {44, 32, 169, 65});
    lblFontSample->setAlignment(Qt::AlignCenter);
    lblFontSample->setAutoFillBackground(true);
    btnSetFont = named(new QPushButton(QStringLiteral("Change"), pnlTextMark), "btnSetFont");
    btnSetFont->setGeometry(138, 100, 75, 25);
    // pnlPicMark and pnlTextMark share the origin 220, 56 and differ only in height, 33 against
    // 129. Hiding this one leaves just the picture panel visible at start.
    pnlTextMark->hide();
    m_layout.add(pnlTextMark, {220, 56, 217, 129}, TopRight);
}

void TForm1::buildPositionPanels()
{
    // Starts checked and carries no caption of its own.
    chkSnap = named(new QCheckBox(m_surface), "chkSnap");
    chkSnap->setChecked(true);
    m_layout.add(chkSnap, {386, 200, 13, 13}, TopRight);

    // Index 1, Relative, matches the starting panels: pnlAbsPos is hidden and pnlRelPos shown,
    // both at 220, 244.
    lstMarkPosType = dropDown(m_surface, "lstMarkPosType", {QStringLiteral("Absolute"), QStringLiteral("Relative")}, 1);
    m_layout.add(lstMarkPosType, {220, 220, 217, 21}, TopRight);

    pnlAbsPos = panel(m_surface, "pnlAbsPos");
    // Both offsets start at 20 pixels, counted from the left and from the top, index 0 of each
    // drop-down.
    txtXOffset = named(new QLineEdit(QStringLiteral("20"), pnlAbsPos), "txtXOffset");
    txtXOffset->setGeometry(6, 5, 49, 21);
    Label3 = label(pnlAbsPos, "Label3", QStringLiteral("pixels from"), {60, 7, 70, 17});
    lstXOffset = dropDown(pnlAbsPos, "lstXOffset", {QStringLiteral("left"), QStringLiteral("right")}, 0);
    lstXOffset->setGeometry(132, 5, 79, 21);
    txtYOffset = named(new QLineEdit(QStringLiteral("20"), pnlAbsPos), "txtYOffset");
    txtYOffset->setGeometry(6, 31, 49, 21);
    Label8 = label(pnlAbsPos, "Label8", QStringLiteral("pixels from"), {60, 33, 70, 17});
    lstYOffset = dropDown(pnlAbsPos, "lstYOffset", {QStringLiteral("top"), QStringLiteral("bottom")}, 0);
    lstYOffset->setGeometry(132, 31, 79, 21);
    pnlAbsPos->hide();
    m_layout.add(pnlAbsPos, {220, 244, 217, 57}, TopRight);

    pnlRelPos = panel(m_surface, "pnlRelPos");
    Shape1 = named(new QFrame(pnlRelPos), "Shape1");
    Shape1->setGeometry(8, 8, 200, 200);
    // A style sheet also reaches a widget's children, so the selector QFrame#Shape1 keeps the
    // white fill and border to this frame. The border colour is read from the palette's Mid role
    // once, here.
    Shape1->setStyleSheet(QStringLiteral("QFrame#Shape1 { background: white; border: 1px solid %1; }")
                              .arg(palette().color(QPalette::Mid).name()));
    // Placed at 9, 9, just inside Shape1's 1-pixel border, which starts at 8, 8.
    lblMark = label(pnlRelPos, "lblMark", QStringLiteral("Stamp"), {9, 9, 47, 20});
    lblMark->setAutoFillBackground(true);
    lblMark->setFont(markerFont());
    // markerSize of the caption in markerFont replaces the design size of 47 by 20.
    // WindowBatchHost::markerSize reads the label's size back, so a run uses this size or any
    // later one.
    lblMark->resize(markerSize(lblMark->text()));
    m_layout.add(pnlRelPos, {220, 244, 217, 217}, TopRight);
}

void TForm1::buildOptionsPanel()
{
    pnlOptions = panel(m_surface, "pnlOptions");
    Label11 = label(pnlOptions, "Label11", QStringLiteral("Configuration"), {8, 6, 177, 17});
    lstConfigs = named(new QComboBox(pnlOptions), "lstConfigs");
    // Editable so a configuration name can be typed; NoInsert stops Enter from adding the typed
    // text as a new item.
    lstConfigs->setEditable(true);
    lstConfigs->setInsertPolicy(QComboBox::NoInsert);
    lstConfigs->setGeometry(8, 24, 177, 21);
    btnSaveConfig = tagButton(pnlOptions, "btnSaveConfig", glyphs::floppy, QColor(255, 0, 255));
    btnSaveConfig->setFocusPolicy(Qt::TabFocus); // reachable with Tab, never focused by a click
    btnSaveConfig->setGeometry(192, 24, 21, 21);
    m_layout.add(pnlOptions, {444, 32, 217, 57}, TopRight);
}

void TForm1::buildOutputPages()
{
    pcOutputSettings = named(new QTabWidget(m_surface), "pcOutputSettings");
    // Three captions share 217 pixels: the tabs take only the room their text needs.
    pcOutputSettings->setUsesScrollButtons(false);
    pcOutputSettings->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 4px; min-width: 0px; }"
                                                   "QTabBar::tab:hover { color: palette(highlight); }"));

    // Pages are made without a parent; addTab hands them to pcOutputSettings.
    pagDFolder = named(new QWidget, "pagDFolder");
    radOrigDir = named(new QRadioButton(QStringLiteral("Original"), pagDFolder), "radOrigDir");
    radOrigDir->setGeometry(8, 6, 190, 19);
    // Radio buttons with the same parent exclude each other, so each page holds one group:
    // Original is the starting destination and Ask the starting reaction.
    radOrigDir->setChecked(true);
    radCustomDir = named(new QRadioButton(QStringLiteral("Custom"), pagDFolder), "radCustomDir");
    radCustomDir->setGeometry(8, 28, 190, 19);
    txtDestFolder = named(new QLineEdit(QStringLiteral("./"), pagDFolder), "txtDestFolder");
    txtDestFolder->setGeometry(8, 50, 177, 21);
    btnSetDir = tagButton(pagDFolder, "btnSetDir", glyphs::folder, QColor(255, 243, 156));
    btnSetDir->setFocusPolicy(Qt::TabFocus); // reachable with Tab, never focused by a click
    btnSetDir->setGeometry(188, 50, 21, 21);
    pcOutputSettings->addTab(pagDFolder, QStringLiteral("Dest. Folder"));

    pagReactions = named(new QWidget, "pagReactions");
    Label14 = label(pagReactions, "Label14", QStringLiteral("If destination file exists"), {8, 4, 200, 17});
    radFEOverwrite = named(new QRadioButton(QStringLiteral("Overwrite"), pagReactions), "radFEOverwrite");
    radFEOverwrite->setGeometry(8, 22, 190, 17);
    radFESkip = named(new QRadioButton(QStringLiteral("Skip"), pagReactions), "radFESkip");
    radFESkip->setGeometry(8, 40, 190, 17);
    radFEAsk = named(new QRadioButton(QStringLiteral("Ask"), pagReactions), "radFEAsk");
    radFEAsk->setGeometry(8, 58, 190, 17);
    radFEAsk->setChecked(true);
    pcOutputSettings->addTab(pagReactions, QStringLiteral("Reactions"));

    tabFileFormat = named(new QWidget, "tabFileFormat");
    Label1 = label(tabFileFormat, "Label1", QStringLiteral("File format:"), {8, 8, 80, 17});
    // Index 0, Original, is the starting output format.
    lstOutputFormat =
        dropDown(tabFileFormat, "lstOutputFormat",
                 {QStringLiteral("Original"), QStringLiteral("JPEG"), QStringLiteral("TIFF"),
                  QStringLiteral("Photoshop"), QStringLiteral("TGA"), QStringLiteral("PNG"), QStringLiteral("WebP")},
                 0);
    lstOutputFormat->setGeometry(96, 5, 113, 21);
    Label2 = label(tabFileFormat, "Label2", QStringLiteral("JPEG Quality:"), {8, 32, 120, 17});
    lblQuality = label(tabFileFormat, "lblQuality", QStringLiteral("80"), {129, 32, 80, 17});
    lblQuality->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tbQuality = named(new QSlider(Qt::Horizontal, tabFileFormat), "tbQuality");
    tbQuality->setRange(0, MaxJpegQuality + 1);
    tbQuality->setTickInterval(10);
    tbQuality->setTickPosition(QSlider::TicksBelow);
    // Set after the range, so the value 80 is kept, matching lblQuality's starting caption.
    tbQuality->setValue(80);
    tbQuality->setGeometry(4, 50, 205, 26);
    // Shown for WebP only, just after the quality caption (see lstOutputFormatChange).
    chkWebpLossless = named(new QCheckBox(QStringLiteral("Lossless"), tabFileFormat), "chkWebpLossless");
    chkWebpLossless->setGeometry(96, 31, 80, 19);
    chkWebpLossless->hide();
    pcOutputSettings->addTab(tabFileFormat, QStringLiteral("File Format"));

    m_layout.add(pcOutputSettings, {444, 120, 217, 105}, TopRight);
}

void TForm1::buildPreviewAndProceed()
{
    pnlPreview = panel(m_surface, "pnlPreview", QFrame::Sunken);
    Image1 = named(new QLabel(pnlPreview), "Image1");
    // Inset by 1 pixel on each side of the 216 by 153 panel, since 1 + 214 + 1 = 216 and 1 + 151 +
    // 1 = 153, which leaves the sunken edge visible.
    Image1->setGeometry(1, 1, 214, 151);
    Image1->setAlignment(Qt::AlignCenter);
    m_layout.add(pnlPreview, {444, 256, 216, 153}, TopRight);

    ProgressBar = named(new QProgressBar(m_surface), "ProgressBar");
    // Starts empty at 0 of 100 with no text; a run changes the maximum through
    // WindowBatchHost::setProgressMaximum.
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    m_layout.add(ProgressBar, {444, 416, 217, 16}, TopRight);

    btnProceed = named(new QPushButton(QStringLiteral("Proceed"), m_surface), "btnProceed");
    // Return and Enter on the focused button run it, as Space does.
    btnProceed->installEventFilter(this);
    m_layout.add(btnProceed, {588, 440, 75, 25}, TopRight);
}

} // namespace markwell
