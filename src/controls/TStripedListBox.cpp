/*
 * Implements the striped file list. A private delegate sends each row's painting and size to the
 * list, and DrawItem paints the stripe, the text and a cached icon. The drag handlers and
 * AppendDropped turn dropped local files and folders into rows, filtered through
 * matchesFileFilter. Property setters store the value, then repaint the viewport or schedule a
 * relayout so the delegate's next sizeHint sees the new height or width. Icons come from a
 * replaceable provider and are cached by extension for the life of the list.
 */
#include "TStripedListBox.h"

#include "ControlColor.h"
#include "FileMask.h"

#include <QAbstractItemDelegate>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QUrl>

#include <algorithm>

namespace markwell {

namespace {

constexpr int textMargin = 2;
constexpr int fileIconSize = 16;

// True when at least one URL names a local file; a drop that mixes local and remote URLs is still
// accepted, and dropEvent keeps only the local ones.
bool hasLocalFiles(const QMimeData *data)
{
    if (data == nullptr || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
}

// The list only reads the paths: it asks for a copy (or a link), never a move, so that the
// source never removes the dropped files.
bool chooseDropAction(QDropEvent *event)
{
    // Copy is preferred over link when the source offers both.
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    return true;
}

} // namespace

// Only "/" counts as a separator, so "/a.b/c" gives an empty view rather than ".b/c", and a name
// that starts with a dot, such as "/home/.rc", gives ".rc".
QStringView extractFileExt(QStringView path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < path.lastIndexOf(u'/'))
        return {};
    return path.mid(dot);
}

// Hands every row to DrawItem and gives every row the list's row height; the width is the
// list's scroll width, which makes the view's horizontal scroll range follow it.
class TStripedListBox::RowDelegate : public QAbstractItemDelegate
{
public:
    explicit RowDelegate(TStripedListBox *list)
        : QAbstractItemDelegate(list)
        , m_list(list)
    {
    }

    // The painter state is saved around DrawItem so the pen and font it sets do not leak into the
    // focus frame drawn afterwards.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        m_list->DrawItem(*painter, index.row(), option.rect, option.state);
        painter->restore();
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            // Marking the change as coming from the keyboard makes the style draw the focus frame
            // on the current row.
            focus.state |= QStyle::State_KeyboardFocusChange;
            m_list->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_list);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // With ScrollWidth 0 every row asks for zero width, so the view has no horizontal range;
        // the height is the same for every row.
        return QSize(m_list->m_scrollWidth, m_list->m_itemHeight);
    }

private:
    TStripedListBox *m_list;
};

TStripedListBox::TStripedListBox(QWidget *parent)
    : QListWidget(parent)
{
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Drops are not handled by the view's own drag and drop; SetAcceptFiles turns on the
    // overridden handlers instead.
    setDragDropMode(QAbstractItemView::NoDragDrop);
}

TStripedListBox::~TStripedListBox() = default;

// The comparison is made before clamping, so setting 300 when the value is already 255 still
// stores 255 and repaints.
void TStripedListBox::SetStripeDifference(int value)
{
    if (value == m_stripeDifference)
        return;
    m_stripeDifference = std::clamp(value, 0, 255);
    viewport()->update();
}

void TStripedListBox::SetShowIcons(bool value)
{
    if (value == m_showIcons)
        return;
    m_showIcons = value;
    viewport()->update();
}

void TStripedListBox::SetAcceptFiles(bool value)
{
    m_acceptFiles = value;
    // In a scroll area the drag events reach the viewport, so it must accept drops as well as the
    // widget itself.
    setAcceptDrops(value);
    viewport()->setAcceptDrops(value);
}

void TStripedListBox::SetFileFilter(const QString &value)
{
    // Rows already in the list are not filtered again; only later additions see the new masks.
    if (value != m_fileFilter)
        m_fileFilter = value;
}

void TStripedListBox::SetItemHeight(int value)
{
    // A height of 0 or below becomes 1, so every row keeps at least one pixel.
    value = std::max(value, 1);
    if (value == m_itemHeight)
        return;
    m_itemHeight = value;
    // The layout runs later and asks the delegate's sizeHint again for every row.
    scheduleDelayedItemsLayout();
}

void TStripedListBox::SetScrollWidth(int value)
{
    value = std::max(value, 0);
    if (value == m_scrollWidth)
        return;
    m_scrollWidth = value;
    scheduleDelayedItemsLayout();
}

bool TStripedListBox::MultiSelect() const
{
    // Any selection mode other than extended, including one set directly through setSelectionMode,
    // reads as false.
    return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TStripedListBox::SetMultiSelect(bool value)
{
    if (value != MultiSelect())
        setSelectionMode(value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TStripedListBox::AppendFile(const QString &path)
{
    if (FileMatchPattern(path))
        addItem(path);
}

void TStripedListBox::AppendDropped(const QStringList &paths)
{
    QStringList turnedAway;
    const auto take = [&](const QString &path) {
        if (FileMatchPattern(path))
            addItem(path);
        else
            turnedAway.append(path);
    };
    // A path that does not exist is not a folder, so it is judged by the masks alone.
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            take(path);
            continue;
        }
        const QDir folder(path);
        // Without QDir::Hidden, hidden files inside a dropped folder are neither added nor
        // reported.
        const QStringList names = folder.entryList(QDir::Files, QDir::Name);
        for (const QString &name : names)
            take(folder.filePath(name));
    }
    // Paths are reported only after every path has been processed, so one signal covers the whole
    // drop.
    if (!turnedAway.isEmpty())
        emit filesTurnedAway(turnedAway);
}

bool TStripedListBox::FileMatchPattern(const QString &path) const
{
    return matchesFileFilter(path, m_fileFilter);
}

void TStripedListBox::DeleteSelected()
{
    // Going from the last row back keeps the rows still to be checked at their numbers while
    // takeItem shifts the ones after them; takeItem hands the item over, so it is deleted here.
    for (int row = count() - 1; row >= 0; --row) {
        if (item(row)->isSelected())
            delete takeItem(row);
    }
}

QStringList TStripedListBox::items() const
{
    QStringList result;
    result.reserve(count());
    for (int row = 0; row < count(); ++row)
        result.append(item(row)->text());
    return result;
}

void TStripedListBox::setIconProvider(QAbstractFileIconProvider *provider)
{
    m_iconProvider = provider != nullptr ? provider : &m_defaultIconProvider;
}

void TStripedListBox::DrawItem(QPainter &painter, int index, const QRect &rect, QStyle::State state)
{
    const QPalette &colours = palette();
    const bool selected = state & QStyle::State_Selected;

    // Even rows are darker. With StripeDifference 10 and a white base, rows 0, 2, 4 are shifted by
    // -10; a selected even row is shifted by only -5 (10 / 2), so the highlight keeps a fainter
    // stripe.
    QColor shade = ControlColor(selected ? QPalette::Highlight : QPalette::Base).toRgb(colours);
    if (index % 2 == 0)
        shade = shiftChannels(shade, -(selected ? m_stripeDifference / 2 : m_stripeDifference));
    painter.fillRect(rect, shade);

    // The stripe is drawn even for a row number outside the list, so such a row still shows its
    // stripe without text.
    if (index < 0 || index >= count())
        return;
    const QString text = item(index)->text();

    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // With ShowIcons the text starts 18 pixels in (2 + 16), which leaves the icon's 16 pixels plus
    // a gap; without it the gap is 2.
    const int margin = textMargin + (m_showIcons ? fileIconSize : 0);
    QRect textRect = rect;
    if (rightToLeft)
        textRect.setRight(textRect.right() - margin);
    else
        textRect.setLeft(textRect.left() + margin);

    // Single line, no mnemonics ("&" stays visible), no ellipsis: the text is cut at the row's edge.
    painter.setFont(font());
    painter.setPen(ControlColor(selected ? QPalette::HighlightedText : QPalette::WindowText).toRgb(colours));
    painter.drawText(
        textRect,
        int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)) | Qt::TextSingleLine, text);

    // The icon is drawn only when the row's text names an existing file, which is checked on every
    // paint.
    if (!m_showIcons || !QFileInfo(text).isFile())
        return;
    const QPixmap &icon = iconFor(text);
    if (icon.isNull())
        return;
    // One pixel in from the row's edge on the side where the text leaves room for it.
    const int x = rightToLeft ? rect.right() - fileIconSize : rect.left() + 1;
    const int y = rect.top() + (rect.height() - fileIconSize) / 2;
    painter.drawPixmap(QRect(x, y, fileIconSize, fileIconSize), icon);
}

const QPixmap &TStripedListBox::iconFor(const QString &path)
{
    const QStringView extension = extractFileExt(path);
    // The map's transparent comparator lets the lookup use the QStringView directly; a QString is
    // built only when a new entry is stored.
    auto found = IconCache.find(extension);
    if (found == IconCache.end()) {
        const QIcon icon = m_iconProvider->icon(QFileInfo(path));
        // The pixmap is made at the widget's device pixel ratio, so it stays sharp on high-density
        // screens. Map nodes never move and entries are never erased, so the returned reference
        // stays valid.
        found =
            IconCache.emplace(extension.toString(), icon.pixmap(QSize(fileIconSize, fileIconSize), devicePixelRatioF()))
                .first;
    }
    return found->second;
}

void TStripedListBox::keyPressEvent(QKeyEvent *event)
{
    // The key still goes to the base class afterwards, so its own handling of Delete is kept.
    if (event->key() == Qt::Key_Delete)
        DeleteSelected();
    QListWidget::keyPressEvent(event);
}

void TStripedListBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_acceptFiles && hasLocalFiles(event->mimeData()) && chooseDropAction(event))
        event->accept();
    else
        event->ignore();
}

void TStripedListBox::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_acceptFiles && hasLocalFiles(event->mimeData()) && chooseDropAction(event))
        event->accept();
    else
        event->ignore();
}

void TStripedListBox::dropEvent(QDropEvent *event)
{
    // The checks are repeated because a drop can carry data or actions that differ from what the
    // drag moves reported.
    if (!m_acceptFiles || !hasLocalFiles(event->mimeData()) || !chooseDropAction(event)) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    AppendDropped(paths);
    event->accept();
}

} // namespace markwell
