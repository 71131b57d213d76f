/*
 * Turns the run's stamp picture, or its text with each file's tokens filled in, into the pixels
 * and positions placed on that file. beginFile must come first for each file, because fileText,
 * pictureForFile and textForFile all read the size, colour profile and tokens it sets. Picture
 * stamps are converted and given their effects once per profile, and also once per image size when
 * scaling is on, and kept in a bounded map. Text stamps keep only the last one made, under a key
 * built from everything that shapes it. place returns a pointer into these kept stamps, which a
 * later call may remake or clear.
 */
#include "StampMaker.h"

#include "ColourConversion.h"
#include "StampOpacity.h"
#include "StampRotation.h"
#include "StampScaling.h"
#include "TextStampRendering.h"
#include "TileLayout.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace markwell {

namespace {

// A run meets few image sizes and profiles; should it meet many, the older stamps go.
constexpr std::size_t MaxMadePictures = 16;

// Copies the tightly packed RGBA bytes (four per pixel, no row padding) row by row, because QImage
// rows may be padded. The picture's rgba must hold at least width × height × 4 bytes. Returns a
// null image when the image can't be allocated.
QImage toImage(const StampPicture &picture)
{
    QImage image(picture.size, QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    const std::size_t rowBytes = std::size_t(picture.size.width()) * 4;
    for (int y = 0; y < picture.size.height(); ++y)
        std::memcpy(image.scanLine(y), picture.rgba.data() + std::size_t(y) * rowBytes, rowBytes);
    return image;
}

// Converts the image to RGBA8888 and packs it without padding. A null image gives an empty
// picture.
StampPicture fromImage(const QImage &image, const QByteArray &profile)
{
    StampPicture picture;
    if (image.isNull())
        return picture;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    picture.size = rgba.size();
    picture.iccProfile = profile;
    const std::size_t rowBytes = std::size_t(rgba.width()) * 4;
    picture.rgba.resize(rowBytes * std::size_t(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(picture.rgba.data() + std::size_t(y) * rowBytes, rgba.constScanLine(y), rowBytes);
    // hasColour marks any pixel that is not fully transparent and whose channels differ:
    // (10,10,10,255) is grey and (10,12,10,255) is colour. The scan stops at the first such pixel.
    for (std::size_t i = 0; i < picture.rgba.size() && !picture.hasColour; i += 4) {
        const std::uint8_t *pixel = picture.rgba.data() + i;
        picture.hasColour = pixel[3] != 0 && (pixel[0] != pixel[1] || pixel[1] != pixel[2]);
    }
    return picture;
}

} // namespace

StampMaker::StampMaker(std::optional<StampPicture> picture, const StampEffects &effects, StampColourConverter &colours)
    : m_picture(std::move(picture))
    , m_effects(effects)
    , m_colours(colours)
{
    // Configuration files may hold anything; the effects work within their ranges.
    m_effects.scalePercent = std::clamp(m_effects.scalePercent, 1, 100);
    m_effects.opacity = std::clamp(m_effects.opacity, 0, 100);
    // fmod keeps the sign, so -450 becomes -90 and 720 becomes 0. NaN or infinity becomes 0, so no
    // rotation is applied.
    m_effects.rotation = std::isfinite(m_effects.rotation) ? std::fmod(m_effects.rotation, 360.0) : 0.0;
    m_effects.tileSpacing = std::clamp(m_effects.tileSpacing, 0, 1000);
    m_effects.outlineWidth = std::clamp(m_effects.outlineWidth, 1, 50);
    m_effects.shadowOffsetX = std::clamp(m_effects.shadowOffsetX, -100, 100);
    m_effects.shadowOffsetY = std::clamp(m_effects.shadowOffsetY, -100, 100);
    m_effects.shadowSoftness = std::clamp(m_effects.shadowSoftness, 0, 50);
}

// Only the missing-token list is reset here, so missingTokens reports this file alone. The made
// pictures are kept for later files.
void StampMaker::beginFile(QSize upright, const QByteArray &imageProfile, const TokenSource &tokens)
{
    m_upright = upright;
    m_imageProfile = imageProfile;
    m_tokens = tokens;
    m_missing.clear();
}

QString StampMaker::fileText(const QString &text)
{
    // Braces doubled to stand for themselves are undone even in a text without tokens.
    if (!text.contains(u'{') && !text.contains(u'}'))
        return text;
    QStringList missing;
    const QString filled = expandTokens(text, m_tokens, &missing);
    // A token missing from several texts of the same file is listed once.
    for (const QString &token : missing) {
        if (!m_missing.contains(token))
            m_missing.append(token);
    }
    return filled;
}

// Applies scaling, then opacity, then rotation. Text passes `scale` false because it is already
// drawn at its target width. The result carries no profile of its own.
StampPicture StampMaker::withEffects(const QImage &stamp, bool scale) const
{
    QImage made = stamp;
    if (scale && m_effects.scaleTo != StampScale::Off) {
        const QSize size = scaledStampSize(made.size(), m_upright, m_effects.scaleTo, m_effects.scalePercent);
        if (size != made.size())
            made = resampleStamp(made, size);
    }
    if (m_effects.opacity != 100)
        applyOpacity(made, m_effects.opacity);
    if (m_effects.rotation != 0)
        made = rotateStamp(made, m_effects.rotation);
    return fromImage(made, QByteArray());
}

// Callers must have a picture stamp (isText() false). Without scaling the size part of the key is
// (0,0), so every file with the same profile shares one picture. Once 16 pictures are kept, all of
// them are dropped at once, and references handed out before become stale.
const StampPicture &StampMaker::pictureForFile()
{
    const bool sized = m_effects.scaleTo != StampScale::Off;
    const auto key = std::make_pair(m_imageProfile, sized ? std::make_pair(m_upright.width(), m_upright.height())
                                                          : std::make_pair(0, 0));
    const auto found = m_madePictures.find(key);
    if (found != m_madePictures.end())
        return found->second;
    if (m_madePictures.size() >= MaxMadePictures)
        m_madePictures.clear();

    StampPicture converted = *m_picture;
    // The pixels are converted where they lie, so after a failed conversion the source picture's
    // pixels are put back.
    if (!m_imageProfile.isEmpty() || !converted.iccProfile.isEmpty()) {
        if (!m_colours.convert(converted.rgba.data(), converted.rgba.size() / 4, m_picture->iccProfile, m_imageProfile))
            converted.rgba = m_picture->rgba;
    }
    if (!m_effects.allOff()) {
        // The colour flag is recomputed from the pixels after the effects. With opacity 0 every
        // alpha is 0, so the scan would find no colour, and the earlier flag is kept.
        const bool hasColour = converted.hasColour;
        converted = withEffects(toImage(converted), true);
        converted.hasColour = converted.hasColour || hasColour;
    }
    return m_madePictures.emplace(key, std::move(converted)).first->second;
}

// Fields are joined with NUL characters so that "ab"+"c" and "a"+"bc" give different keys. The
// font flags pack into one number: bold with underline gives 8+2=10. The effects are fixed for the
// maker's life, so they are not part of the key.
const StampPicture *StampMaker::textForFile(const StampSettings &current)
{
    const QString text = fileText(current.markText);
    const StampFont &font = current.markFont;
    const QString key =
        text + QChar(0) + font.face + QChar(0) + QString::number(font.pointSize) + QChar(0) +
        QString::number(font.color) + QChar(0) +
        QString::number(int(font.bold) * 8 + int(font.italic) * 4 + int(font.underline) * 2 + int(font.strikeOut)) +
        QChar(0) + QString::number(m_upright.width()) + 'x' + QString::number(m_upright.height()) + QChar(0) +
        QString::fromLatin1(m_imageProfile.toHex());
    if (key == m_textKey)
        return &m_madeText;

    QFont qfont = stampQFont(font);
    TextStyle style;
    style.colour = colorFromBgr(font.color);
    style.outline = m_effects.outline;
    style.outlineColour = colorFromBgr(m_effects.outlineColor);
    style.outlineWidth = m_effects.outlineWidth;
    style.shadow = m_effects.shadow;
    style.shadowColour = colorFromBgr(m_effects.shadowColor);
    style.shadowOffset = QPoint(m_effects.shadowOffsetX, m_effects.shadowOffsetY);
    style.shadowSoftness = m_effects.shadowSoftness;
    QImage layer = renderTextStamp(text, qfont, style);
    // A text that draws nothing is kept as an empty picture under its key, so it is not drawn
    // again for the next file.
    if (layer.isNull()) {
        m_madeText = StampPicture();
        m_textKey = key;
        return &m_madeText;
    }
    // Text is drawn at the size that gives the chosen width, not scaled as pixels: the
    // size is found in proportion, then corrected once for what does not grow with it.
    if (m_effects.scaleTo != StampScale::Off) {
        const int wanted = scaledStampSize(layer.size(), m_upright, m_effects.scaleTo, m_effects.scalePercent).width();
        // At most two corrections, stopping once the width is within one pixel of the target. For
        // example, a pixel size of 20 giving a 400-pixel layer with 300 wanted becomes 20 × 300 /
        // 400 = 15.
        for (int attempt = 0; attempt < 2 && std::abs(layer.width() - wanted) > 1; ++attempt) {
            const double pixels = double(qfont.pixelSize()) * double(wanted) / double(std::max(1, layer.width()));
            qfont.setPixelSize(std::clamp(int(std::lround(pixels)), 1, 16384));
            layer = renderTextStamp(text, qfont, style);
            // The key is left unchanged, so the next call tries to draw this text again.
            if (layer.isNull())
                return nullptr;
        }
    }
    m_madeText = withEffects(layer, false);
    // Text is drawn in sRGB and converted to the file's profile. A failed conversion leaves the
    // sRGB pixels.
    if (!m_imageProfile.isEmpty())
        m_colours.convert(m_madeText.rgba.data(), m_madeText.rgba.size() / 4, QByteArray(), m_imageProfile);
    m_textKey = key;
    return &m_madeText;
}

QSize StampMaker::stampSize(const StampSettings &current)
{
    // A plain text stamp is measured without being drawn. Otherwise the size is that of the made
    // stamp, or an empty size when the text can't be drawn.
    if (!isText())
        return pictureForFile().size;
    if (m_effects.allOff())
        return measureTextStamp(fileText(current.markText), current.markFont);
    const StampPicture *text = textForFile(current);
    return text ? text->size : QSize();
}

std::optional<UprightStamp> StampMaker::place(QPoint position, const StampSettings &current)
{
    UprightStamp placed;
    if (isText() && m_effects.allOff()) {
        // A plain text stamp is drawn in its cell at the position, cut to the picture.
        std::optional<PlacedStamp> layer =
            textStampLayer(fileText(current.markText), current.markFont, position, m_upright);
        if (!layer)
            return std::nullopt;
        // Kept in a member so that the returned pointer outlives this call, until the next plain
        // text placement.
        m_textLayer = std::move(*layer);
        if (!m_imageProfile.isEmpty())
            m_colours.convert(m_textLayer.stamp.rgba.data(), m_textLayer.stamp.rgba.size() / 4, QByteArray(),
                              m_imageProfile);
        placed.picture = &m_textLayer.stamp;
        placed.positions = {m_textLayer.position};
        return placed;
    }
    placed.picture = isText() ? textForFile(current) : &pictureForFile();
    if (placed.picture == nullptr)
        return std::nullopt;
    // Tiling starts its pattern at `position` and spaces copies by the stamp's own size plus
    // tileSpacing.
    if (m_effects.tiled)
        placed.positions =
            tilePositions(m_upright, placed.picture->size, position, m_effects.tileSpacing, m_effects.tileStaggered);
    else
        placed.positions = {position};
    return placed;
}

} // namespace markwell
