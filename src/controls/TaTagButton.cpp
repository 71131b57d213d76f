/*
 * Implements the self-drawn tag button. Mouse enter, leave, press and release move it between
 * three states, and each switch repaints at once. paintEvent draws the state's fill and bevel,
 * then the keyed glyph, the icon, the caption and a focus frame. The hover fill is cached in
 * m_hoverColor and recomputed when the background, the elevation or the palette changes. The glyph
 * is keyed into a pixmap when it or its transparent colour is set, so painting only copies that
 * pixmap.
 */
#include "TaTagButton.h"

#include "CentredDrawing.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace markwell {

namespace {

constexpr QSize defaultIconSize(16, 16);

} // namespace

TaTagButton::TaTagButton(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent fills the whole rectangle first, so Qt need not clear the background before each
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(sizeHint());
    // Computed here so the first hover has a fill before any colour property is set.
    CalculateHoverColor(m_elevation);
}

TaTagButton::~TaTagButton() = default;

void TaTagButton::SetElevation(quint8 value)
{
    if (value == m_elevation)
        return;
    m_elevation = value;
    CalculateHoverColor(value);
}

void TaTagButton::SetBackgroundColor(const ControlColor &value)
{
    if (value == m_backgroundColor)
        return;
    m_backgroundColor = value;
    CalculateHoverColor(m_elevation);
}

QColor TaTagButton::CalculateHoverColor(quint8 elevation)
{
    m_hoverColor = shiftChannels(m_backgroundColor.toRgb(palette()), elevation);
    return m_hoverColor;
}

void TaTagButton::SetDownColor(const ControlColor &value)
{
    if (value != m_downColor)
        m_downColor = value;
}

void TaTagButton::SetGlyph(const QImage &glyph)
{
    m_glyph = glyph;
    // Clearing a colour set earlier makes the new glyph keyed by its own bottom-left pixel again.
    m_transparentColor.reset();
    rebuildGlyphPixmap();
}

QColor TaTagButton::TransparentColor() const
{
    if (m_transparentColor)
        return *m_transparentColor;
    if (m_glyph.isNull())
        return QColor();
    // For a 16 x 16 glyph this is pixel (0, 15).
    return m_glyph.pixelColor(0, m_glyph.height() - 1).toRgb();
}

void TaTagButton::SetTransparentColor(const QColor &colour)
{
    m_transparentColor = colour.toRgb();
    rebuildGlyphPixmap();
}

void TaTagButton::SetIcon(const QIcon &icon)
{
    m_icon = icon;
}

void TaTagButton::SetCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void TaTagButton::SetFontColor(const ControlColor &value)
{
    if (value == m_fontColor)
        return;
    m_fontColor = value;
    update();
}

void TaTagButton::SetDrawText(bool value)
{
    if (value != m_drawText)
        m_drawText = value;
}

void TaTagButton::SetDrawGlyph(bool value)
{
    if (value != m_drawGlyph)
        m_drawGlyph = value;
}

void TaTagButton::SetDrawIcon(bool value)
{
    if (value != m_drawIcon)
        m_drawIcon = value;
}

// The glyph is keyed once, when it or its transparent colour changes, not on every paint.
void TaTagButton::rebuildGlyphPixmap()
{
    if (m_glyph.isNull()) {
        m_glyphPixmap = QPixmap();
        return;
    }
    QImage keyed = m_glyph.convertToFormat(QImage::Format_ARGB32);
    // Only the colour bits are compared, so a pixel matching the key in red, green and blue is
    // cleared whatever its alpha; a cleared pixel becomes fully transparent.
    const QRgb transparent = TransparentColor().rgb() & RGB_MASK;
    for (int y = 0; y < keyed.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if ((line[x] & RGB_MASK) == transparent)
                line[x] = 0;
        }
    }
    m_glyphPixmap = QPixmap::fromImage(keyed);
}

void TaTagButton::DrawBackground(QPainter &painter, const QColor &colour, bool down)
{
    // With elevation 25 and a fill channel of 200, the light edge gets 225 and the dark edge 175;
    // pressing swaps which edges are light.
    const QColor lightColor = shiftChannels(colour, m_elevation);
    const QColor darkColor = shiftChannels(colour, -int(m_elevation));
    const QColor &first = down ? darkColor : lightColor;
    const QColor &second = down ? lightColor : darkColor;
    const int w = width();
    const int h = height();

    painter.fillRect(rect(), colour);
    // Left edge with both its corners, top edge up to the top-right corner.
    painter.fillRect(0, 0, 1, h, first);
    painter.fillRect(0, 0, w - 1, 1, first);
    // Right edge with both its corners, bottom edge from the second pixel on.
    painter.fillRect(w - 1, 0, 1, h, second);
    painter.fillRect(1, h - 1, w - 1, 1, second);
}

void TaTagButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    switch (m_state) {
    case TaTagButtonState::absNormal:
        DrawBackground(painter, m_backgroundColor.toRgb(palette()), false);
        break;
    case TaTagButtonState::absHover:
        DrawBackground(painter, m_hoverColor, false);
        break;
    case TaTagButtonState::absDown:
        DrawBackground(painter, m_downColor.toRgb(palette()), true);
        break;
    }

    if (m_drawGlyph && !m_glyphPixmap.isNull()) {
        // The glyph's own size is used for centring; the keyed pixmap has the same size.
        painter.drawPixmap(centredOffset(width(), m_glyph.width()), centredOffset(height(), m_glyph.height()),
                           m_glyphPixmap);
    }
    if (m_drawIcon && !m_icon.isNull()) {
        const QList<QSize> sizes = m_icon.availableSizes();
        // Only the first size the icon lists is used, even when a better-fitting one exists.
        const QSize size = sizes.isEmpty() ? defaultIconSize : sizes.first();
        const QRect target(centredOffset(width(), size.width()), centredOffset(height(), size.height()), size.width(),
                           size.height());
        m_icon.paint(&painter, target);
    }
    if (m_drawText)
        drawCentredCaption(painter, size(), m_caption, font(), m_fontColor.toRgb(palette()));
    // A button reached with the keyboard shows it; the mouse never gives it focus.
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void TaTagButton::setState(TaTagButtonState state)
{
    m_state = state;
    // repaint paints before it returns, whereas update would wait for the event loop, after any
    // slot connected to clicked had run.
    repaint();
}

void TaTagButton::enterEvent(QEnterEvent *event)
{
    setState(TaTagButtonState::absHover);
    QWidget::enterEvent(event);
}

void TaTagButton::leaveEvent(QEvent *event)
{
    setState(TaTagButtonState::absNormal);
    QWidget::leaveEvent(event);
}

void TaTagButton::mousePressEvent(QMouseEvent *event)
{
    // Other buttons neither change the state nor lead to a click.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    setState(TaTagButtonState::absDown);
}

// The release paints the hover look first, then runs the click.
void TaTagButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // The state returns to hover even when the release happens outside; the click is emitted only
    // for a release inside the button's rectangle.
    setState(TaTagButtonState::absHover);
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

void TaTagButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // An auto-repeated key goes to the base class, so holding the key down clicks only once.
        if (!event->isAutoRepeat()) {
            event->accept();
            emit clicked();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void TaTagButton::focusInEvent(QFocusEvent *event)
{
    // Repaints so the focus frame is drawn on gaining focus and removed on losing it.
    update();
    QWidget::focusInEvent(event);
}

void TaTagButton::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

// A palette change can change what the default colours stand for.
void TaTagButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        CalculateHoverColor(m_elevation);
    QWidget::changeEvent(event);
}

} // namespace markwell
