#pragma once

#include "ImageOps.h"
#include "StampSettings.h"
#include "TextTokens.h"

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace markwell {

class StampColourConverter;

// A stamp as it goes on the picture as it shows: the picture and the top-left corners
// of its copies (one, or the tiles of a pattern).
struct UprightStamp
{
    const StampPicture *picture = nullptr;
    std::vector<QPoint> positions;
};

// Makes the stamp each file gets: the run's picture, or its text with the file's tokens
// filled in, with the effects (size relative to the image, opacity, rotation, outline
// and shadow of text), in the photo's colours. What depends only on the image's size
// and colour profile is made once and kept for the next files like it.
class StampMaker
{
public:
    // `picture`: the run's stamp picture, for picture stamps.
    StampMaker(std::optional<StampPicture> picture, const StampEffects &effects, StampColourConverter &colours);

    // The file the next stamps are for: its size as it shows, the colour profile the
    // stamp is blended in (empty: sRGB) and what its tokens are filled from.
    void beginFile(QSize upright, const QByteArray &imageProfile, const TokenSource &tokens);

    // The size the stamp is placed by: a plain text stamp's cell, or the made stamp.
    QSize stampSize(const StampSettings &current);
    // The stamp with its first copy's top-left corner at `position`; nothing when a text
    // stamp can't be drawn.
    std::optional<UprightStamp> place(QPoint position, const StampSettings &current);

    // The tokens that had no value for the file, each once.
    const QStringList &missingTokens() const { return m_missing; }

private:
    bool isText() const { return !m_picture.has_value(); }
    QString fileText(const QString &text);
    const StampPicture &pictureForFile();
    const StampPicture *textForFile(const StampSettings &current);
    StampPicture withEffects(const QImage &stamp, bool scale) const;

    std::optional<StampPicture> m_picture;
    StampEffects m_effects;
    StampColourConverter &m_colours;

    QSize m_upright;
    QByteArray m_imageProfile;
    TokenSource m_tokens;
    QStringList m_missing;

    // Made pictures, by colour profile and image size (no size when it does not matter).
    std::map<std::pair<QByteArray, std::pair<int, int>>, StampPicture> m_madePictures;
    // The last text made, and what it was made from.
    QString m_textKey;
    StampPicture m_madeText;
    PlacedStamp m_textLayer; // a plain text stamp's layer for the file
};

} // namespace markwell
