/*
 * Turns command-line setting changes into edits of a copy of StampSettings, and turns settings
 * back into readable "name: value" lines. applySettingChanges feeds each change, in order, to
 * change(), which matches the option name, checks the value with the small parsers and writes the
 * fields, or returns an error text built by bad. The parsers return nullopt for text that is
 * unreadable or out of range. The keyword lists are shared by parsing and describeSettings, so a
 * word read in comes back out as the same word. placeMarker and the "at" line of describeSettings
 * do the same arithmetic on RelativePositionBox in opposite directions.
 */
#include "SettingChanges.h"

#include "ImageOps.h"
#include "Placement.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace markwell {

namespace {

std::optional<int> wholeNumber(QString text, int lowest, int highest)
{
    // Both bounds are inclusive, and surrounding spaces are allowed: " 42 " with 1..1000 gives 42,
    // while "1001", "4.5" or "" give nothing because toInt fails or the range check rejects them.
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (!ok || number < lowest || number > highest)
        return std::nullopt;
    return number;
}

std::optional<int> percent(QString text, int lowest, int highest)
{
    // Only one trailing % is removed, so "50%" and "50" both give 50, but "50%%" keeps a % and
    // fails in toInt.
    text = text.trimmed();
    if (text.endsWith(u'%'))
        text.chop(1);
    return wholeNumber(text, lowest, highest);
}

// "X,Y" as two whole numbers in [lowest, highest].
std::optional<std::pair<int, int>> numberPair(const QString &text, int lowest, int highest, bool percentSigns = false)
{
    // Splitting on every comma means "5" and "1,2,3" are refused outright; a part that is empty
    // fails its own number read, and each part is trimmed there.
    const QStringList parts = text.split(u',');
    if (parts.size() != 2)
        return std::nullopt;
    const auto read = [&](const QString &part) {
        return percentSigns ? percent(part, lowest, highest) : wholeNumber(part, lowest, highest);
    };
    const std::optional<int> x = read(parts[0]);
    const std::optional<int> y = read(parts[1]);
    if (!x || !y)
        return std::nullopt;
    return std::pair(*x, *y);
}

// A colour as the settings keep it, 0x00BBGGRR.
std::optional<quint32> colour(const QString &text)
{
    // QColor::fromString accepts both names such as "white" and hex forms such as "#RRGGBB";
    // anything it cannot read is refused before any conversion.
    const QColor color = QColor::fromString(text.trimmed());
    if (!color.isValid())
        return std::nullopt;
    return bgrFromColor(color);
}

QString colourName(quint32 bgr)
{
    return colorFromBgr(bgr).name(QColor::HexRgb);
}

// The index encodes the corner: odd means right and 2 or more means bottom, which change() decodes
// for --corner and describeSettings rebuilds as (bottom ? 2 : 0) + (right ? 1 : 0).
const QStringList Corners = {QStringLiteral("top-left"), QStringLiteral("top-right"), QStringLiteral("bottom-left"),
                             QStringLiteral("bottom-right")};
// Index plus one is the StampScale value, since Off has no word here; --scale-edge adds 1 and
// describeSettings subtracts 1.
const QStringList Edges = {QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("shorter"),
                           QStringLiteral("longer")};
const QStringList Formats = {QStringLiteral("original"), QStringLiteral("jpeg"), QStringLiteral("tiff"),
                             QStringLiteral("psd"),      QStringLiteral("tga"),  QStringLiteral("png"),
                             QStringLiteral("webp")}; // in OutputFormat's order
// The index is cast straight to IfExists for --existing and back for the description, so the order
// here must match that enum.
const QStringList ExistingActions = {QStringLiteral("overwrite"), QStringLiteral("skip"), QStringLiteral("ask")};

QString absolute(const QString &path)
{
    // A relative path is resolved against the current working directory, and cleanPath removes "."
    // and ".." parts.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The language file `value` names: a file, or a language that comes with the program.
std::optional<QString> languageFile(const QString &value, const QString &languageFolder)
{
    // An existing file wins over a shipped name, so a file called "english" in the working folder
    // is taken before the shipped language.
    if (QFileInfo(value).isFile())
        return absolute(value);
    // languageFolder is joined without a separator, so it has to end with one; "Deutsch" looks for
    // languageFolder + "deutsch.ini", and a value containing '/' is only ever taken as a file.
    const QString shipped = languageFolder + value.toLower() + QStringLiteral(".ini");
    if (!value.contains(u'/') && QFileInfo(shipped).isFile())
        return shipped;
    return std::nullopt;
}

// Makes one change; an error text when the value can't be used.
QString change(ChangedSettings &changed, const SettingChange &option, const QString &languageFolder)
{
    // A name that matches no branch falls through to an empty return, which counts as success.
    // Each branch checks its value before writing anything, so a refused value leaves the settings
    // as they were.
    StampSettings &s = changed.settings;
    StampEffects &effects = s.effects;
    const QString &name = option.name;
    const QString &value = option.value;
    // Keywords such as off, source and the list words are matched on this trimmed lower-case copy,
    // while the error text quotes the value as it was given.
    const QString lower = value.trimmed().toLower();
    const auto bad = [&](const QString &expected) {
        return QStringLiteral("--%1 needs %2, not \"%3\"").arg(name, expected, value);
    };

    if (name == u"stamp") {
        // Only an empty value is refused here; the picture is not checked to exist, only made
        // absolute.
        if (value.isEmpty())
            return bad(QStringLiteral("a picture file"));
        s.markType = MarkType::Picture;
        s.markImagePath = absolute(value);
    } else if (name == u"text") {
        s.markType = MarkType::Text;
        s.markText = value;
    } else if (name == u"font") {
        if (value.trimmed().isEmpty())
            return bad(QStringLiteral("a font family"));
        s.markFont.face = value.trimmed();
    } else if (name == u"font-size") {
        const auto size = wholeNumber(value, 1, 1000);
        if (!size)
            return bad(QStringLiteral("a size from 1 to 1000 points"));
        s.markFont.pointSize = *size;
    } else if (name == u"color") {
        const auto color = colour(value);
        if (!color)
            return bad(QStringLiteral("a colour such as #RRGGBB or white"));
        s.markFont.color = *color;
    } else if (name == u"bold" || name == u"no-bold") {
        s.markFont.bold = name == u"bold";
    } else if (name == u"italic" || name == u"no-italic") {
        s.markFont.italic = name == u"italic";
    } else if (name == u"underline" || name == u"no-underline") {
        s.markFont.underline = name == u"underline";
    } else if (name == u"strikeout" || name == u"no-strikeout") {
        s.markFont.strikeOut = name == u"strikeout";
    } else if (name == u"corner") {
        // For example, "bottom-right" is index 3: 3 % 2 is 1, so Right, and 3 is not below 2, so
        // Bottom. A pending --at share is dropped because the placement is now absolute.
        const qsizetype corner = Corners.indexOf(lower);
        if (corner < 0)
            return bad(QStringLiteral("top-left, top-right, bottom-left or bottom-right"));
        s.positionType = PositionType::Absolute;
        s.xOffsetFrom = corner % 2 == 0 ? XOffsetFrom::Left : XOffsetFrom::Right;
        s.yOffsetFrom = corner < 2 ? YOffsetFrom::Top : YOffsetFrom::Bottom;
        changed.atPercent.reset();
    } else if (name == u"offset") {
        // The offsets are kept as text fields, written back as plain numbers, so "+20, 020" is
        // stored as "20" and "20".
        const auto offset = numberPair(value, -1'000'000, 1'000'000);
        if (!offset)
            return bad(QStringLiteral("two whole numbers of pixels, as in 20,20"));
        s.positionType = PositionType::Absolute;
        s.xOffsetText = QString::number(offset->first);
        s.yOffsetText = QString::number(offset->second);
        changed.atPercent.reset();
    } else if (name == u"at") {
        // Only the shares are kept in atPercent and markLeft/markTop are left alone; placeMarker
        // turns shares into a position once a marker size is known.
        const auto at = numberPair(value, 0, 100, true);
        if (!at)
            return bad(QStringLiteral("two shares from 0% to 100%, as in 50%,90%"));
        s.positionType = PositionType::Relative;
        changed.atPercent = QPointF(at->first, at->second);
    } else if (name == u"scale") {
        if (lower == u"off") {
            effects.scaleTo = StampScale::Off;
        } else {
            // A number keeps the edge already chosen; only when scaling was Off does it fall back
            // to Width, so "--scale off --scale 30%" ends as 30% of the width.
            const auto share = percent(value, 1, 100);
            if (!share)
                return bad(QStringLiteral("a share from 1% to 100%, or off"));
            effects.scalePercent = *share;
            if (effects.scaleTo == StampScale::Off)
                effects.scaleTo = StampScale::Width;
        }
    } else if (name == u"scale-edge") {
        const qsizetype edge = Edges.indexOf(lower);
        if (edge < 0)
            return bad(QStringLiteral("width, height, shorter or longer"));
        // Example: "height" is index 1, giving StampScale(2).
        effects.scaleTo = StampScale(edge + 1);
    } else if (name == u"opacity") {
        const auto opacity = percent(value, 0, 100);
        if (!opacity)
            return bad(QStringLiteral("a share from 0% to 100%"));
        effects.opacity = *opacity;
    } else if (name == u"rotate") {
        bool ok = false;
        const double degrees = value.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(degrees) || std::abs(degrees) > 360)
            return bad(QStringLiteral("degrees from -360 to 360"));
        effects.rotation = degrees;
    } else if (name == u"tile" || name == u"no-tile") {
        effects.tiled = name == u"tile";
    } else if (name == u"tile-spacing") {
        const auto spacing = percent(value, 0, 1000);
        if (!spacing)
            return bad(QStringLiteral("a share from 0% to 1000%"));
        effects.tileSpacing = *spacing;
        // Giving a spacing also turns tiling on.
        effects.tiled = true;
    } else if (name == u"stagger" || name == u"no-stagger") {
        effects.tileStaggered = name == u"stagger";
        // Staggering turns tiling on, but --no-stagger leaves tiling as it was.
        effects.tiled = effects.tiled || effects.tileStaggered;
    } else if (name == u"outline") {
        if (lower == u"off") {
            effects.outline = false;
        } else {
            const auto color = colour(value);
            if (!color)
                return bad(QStringLiteral("a colour such as #RRGGBB or white, or off"));
            effects.outline = true;
            effects.outlineColor = *color;
        }
    } else if (name == u"outline-width") {
        const auto width = wholeNumber(value, 1, 50);
        if (!width)
            return bad(QStringLiteral("a width from 1 to 50 pixels"));
        effects.outlineWidth = *width;
        // A width turns the outline on and keeps whatever outline colour was set before.
        effects.outline = true;
    } else if (name == u"shadow") {
        if (lower == u"off") {
            effects.shadow = false;
        } else {
            const auto color = colour(value);
            if (!color)
                return bad(QStringLiteral("a colour such as #RRGGBB or black, or off"));
            effects.shadow = true;
            effects.shadowColor = *color;
        }
    } else if (name == u"shadow-offset") {
        const auto offset = numberPair(value, -100, 100);
        if (!offset)
            return bad(QStringLiteral("two whole numbers from -100 to 100, as in 3,3"));
        effects.shadowOffsetX = offset->first;
        effects.shadowOffsetY = offset->second;
        effects.shadow = true;
    } else if (name == u"shadow-blur") {
        const auto blur = wholeNumber(value, 0, 50);
        if (!blur)
            return bad(QStringLiteral("a blur from 0 to 50 pixels"));
        effects.shadowSoftness = *blur;
        effects.shadow = true;
    } else if (name == u"output-dir") {
        if (value.isEmpty())
            return bad(QStringLiteral("a folder"));
        s.destMode = DestMode::Custom;
        s.customFolder = value;
    } else if (name == u"format") {
        qsizetype format = Formats.indexOf(lower);
        // "jpg" and "tif" are not in Formats, so they override the -1 from indexOf with their
        // OutputFormat value.
        if (lower == u"jpg")
            format = qsizetype(OutputFormat::Jpeg);
        else if (lower == u"tif")
            format = qsizetype(OutputFormat::Tiff);
        if (format < 0)
            return bad(QStringLiteral("original, jpeg, png, tiff, tga, psd or webp"));
        s.outputFormat = OutputFormat(format);
    } else if (name == u"quality") {
        if (lower == u"source") {
            s.jpegQualityFromSource = true;
            // Taking quality from the source also stores the maximum as the fixed quality.
            s.jpegQuality = MaxJpegQuality;
        } else {
            const auto quality = wholeNumber(value, 0, MaxJpegQuality);
            if (!quality)
                return bad(QStringLiteral("a quality from 0 to 99, or source"));
            s.jpegQualityFromSource = false;
            s.jpegQuality = *quality;
        }
    } else if (name == u"lossless" || name == u"no-lossless") {
        s.webpLossless = name == u"lossless";
    } else if (name == u"existing") {
        const qsizetype action = ExistingActions.indexOf(lower);
        if (action < 0)
            return bad(QStringLiteral("overwrite, skip or ask"));
        s.ifExists = IfExists(action);
    } else if (name == u"language") {
        const std::optional<QString> file = languageFile(value, languageFolder);
        if (!file)
            return bad(QStringLiteral("a language file, or english, deutsch, francais or chinese"));
        s.languageFile = *file;
    }
    return {};
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

ChangedSettings applySettingChanges(StampSettings settings, const QList<SettingChange> &changes,
                                    const QString &languageFolder)
{
    // The error starts empty, and the loop stops at the first non-empty one; changes made before
    // that error stay in the returned settings.
    ChangedSettings changed{std::move(settings), {}, {}};
    for (const SettingChange &option : changes) {
        changed.error = change(changed, option, languageFolder);
        if (!changed.error.isEmpty())
            break;
    }
    return changed;
}

void placeMarker(StampSettings &settings, QPointF percent, QSize markerSize)
{
    const QRect box = RelativePositionBox;
    // The inverse of the placement: the marker's offset inside its travel stands for
    // the stamp's share of the room around it.
    const int travelX = std::max(0, box.width() - markerSize.width() - 2);
    const int travelY = std::max(0, box.height() - markerSize.height() - 2);
    settings.markLeft = box.left() + 1 + int(std::lround(percent.x() / 100.0 * travelX));
    settings.markTop = box.top() + 1 + int(std::lround(percent.y() / 100.0 * travelY));
}

QString describeSettings(const StampSettings &s, QSize markerSize)
{
    QStringList lines;
    const auto add = [&](const char *name, const QString &value) {
        lines.append(QLatin1String(name) + QStringLiteral(": ") + value);
    };
    const bool text = s.markType == MarkType::Text;
    add("stamp", text ? QStringLiteral("text") : QStringLiteral("picture ") + s.markImagePath);
    if (text) {
        add("text", s.markText);
        add("font", s.markFont.face);
        add("font-size", QString::number(s.markFont.pointSize));
        add("color", colourName(s.markFont.color));
        QStringList style;
        if (s.markFont.bold)
            style << QStringLiteral("bold");
        if (s.markFont.italic)
            style << QStringLiteral("italic");
        if (s.markFont.underline)
            style << QStringLiteral("underline");
        if (s.markFont.strikeOut)
            style << QStringLiteral("strikeout");
        add("style", style.isEmpty() ? QStringLiteral("regular") : style.join(u' '));
    }
    if (s.positionType == PositionType::Absolute) {
        // A settings value that --corner could not produce still maps to one of the four words,
        // because only Bottom and Right are tested.
        const int corner = (s.yOffsetFrom == YOffsetFrom::Bottom ? 2 : 0) + (s.xOffsetFrom == XOffsetFrom::Right ? 1 : 0);
        add("corner", Corners.value(corner));
        add("offset", s.xOffsetText + u',' + s.yOffsetText);
    } else {
        const QRect box = RelativePositionBox;
        const auto share = [](int offset, int travel) {
            // The reverse of placeMarker, to one decimal: an offset of 79 in a travel of 158
            // prints 50.0%. A travel of 0 or less prints 0% instead of dividing by zero.
            return travel <= 0 ? QStringLiteral("0%") : QString::number(100.0 * offset / travel, 'f', 1) + u'%';
        };
        add("at", share(s.markLeft - box.left() - 1, box.width() - markerSize.width() - 2) + u',' +
                      share(s.markTop - box.top() - 1, box.height() - markerSize.height() - 2));
    }
    const StampEffects &e = s.effects;
    add("scale", e.scaleTo == StampScale::Off
                     ? QStringLiteral("off")
                     : QStringLiteral("%1% of the %2").arg(e.scalePercent).arg(Edges.value(qsizetype(e.scaleTo) - 1)));
    add("opacity", QString::number(e.opacity) + u'%');
    add("rotate", QString::number(e.rotation));
    add("tile", e.tiled ? QStringLiteral("on, spacing %1%%2")
                              .arg(e.tileSpacing)
                              .arg(e.tileStaggered ? QStringLiteral(", staggered") : QString())
                        : QStringLiteral("off"));
    if (text) {
        add("outline", e.outline ? QStringLiteral("%1, %2 px").arg(colourName(e.outlineColor)).arg(e.outlineWidth)
                                 : QStringLiteral("off"));
        add("shadow", e.shadow ? QStringLiteral("%1, offset %2,%3, blur %4 px")
                                     .arg(colourName(e.shadowColor))
                                     .arg(e.shadowOffsetX)
                                     .arg(e.shadowOffsetY)
                                     .arg(e.shadowSoftness)
                               : QStringLiteral("off"));
    }
    add("output-dir", s.destMode == DestMode::Custom ? s.customFolder : QStringLiteral("beside each image"));
    // A format outside the list prints as "unknown (n)" with its number.
    add("format", Formats.value(qsizetype(s.outputFormat), QStringLiteral("unknown (%1)").arg(qint32(s.outputFormat))));
    add("quality", s.jpegQualityFromSource ? QStringLiteral("source") : QString::number(s.jpegQuality));
    add("lossless", onOff(s.webpLossless));
    add("existing", ExistingActions.value(qsizetype(s.ifExists)));
    add("language", s.languageFile);
    // The text always ends with a newline, even after the last line.
    return lines.join(u'\n') + u'\n';
}

} // namespace markwell
