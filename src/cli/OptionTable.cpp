/*
 * Holds every markwell-batch option as one OptionSpec in a table built once, in the order that the
 * help, the manual page and the completion list them within each group. The option, setting and
 * flag helpers fill the specs. The lookups search the table linearly by long, negated or short
 * name, and groupHeading gives each group's title. Pointers the lookups return stay valid for the
 * whole run, since the table is a function-local static that is never changed after it is built.
 */
#include "OptionTable.h"

namespace markwell {

namespace {

// Names and value names are decoded as Latin-1 and help as UTF-8. `choices` is moved in and
// becomes the words the completion offers for a Choice option, while `kind` decides which
// completion branch the option's names join.
OptionSpec option(OptionGroup group, const char *name, QChar shortName, const char *valueName, ValueKind kind,
                  const char *help, bool changesSettings, QStringList choices = {}, const char *negation = "")
{
    return {QString::fromLatin1(name),
            shortName,
            QString::fromLatin1(valueName),
            QString::fromLatin1(negation),
            group,
            kind,
            std::move(choices),
            QString::fromUtf8(help),
            changesSettings};
}

// A setting has no short name and always counts as changing a setting.
OptionSpec setting(OptionGroup group, const char *name, const char *valueName, ValueKind kind, const char *help,
                   QStringList choices = {})
{
    return option(group, name, QChar(), valueName, kind, help, true, std::move(choices));
}

// A setting switched on by --NAME and off by --no-NAME.
OptionSpec flag(OptionGroup group, const char *name, const char *negation, const char *help)
{
    // Takes no value; both --NAME and its negation find this one spec.
    return option(group, name, QChar(), "", ValueKind::None, help, true, {}, negation);
}

// Turns literal words into the QStringList a Choice option needs.
QStringList list(std::initializer_list<const char *> items)
{
    QStringList result;
    for (const char *item : items)
        result.append(QString::fromLatin1(item));
    return result;
}

QList<OptionSpec> makeTable()
{
    using G = OptionGroup;
    using K = ValueKind;
    // Within a group, the order here is the order of the help and the manual page. Of the option()
    // calls, only output-dir passes true for changesSettings; the others, config included, do not
    // count as changing a setting. The short names c, o, r, 0, j, n, q and h are distinct;
    // findShortOption returns the first match, so a repeated letter would hide the later option. A
    // Choice option's words are listed twice, in its help text and in its choices, and the two
    // must agree.
    return {
        option(G::Settings, "config", u'c', "FILE", K::File,
               "Start from the settings of this configuration file (saved in the window, or with --save-config). "
               "Without it, markwell-batch starts from the configuration the window saved when it last closed, "
               "else from the built-in defaults. Every option below changes one setting on top of that.",
               false),

        setting(G::Stamp, "stamp", "FILE", K::File, "Stamp this picture (a PNG with transparency suits best)."),
        setting(G::Stamp, "text", "TEXT", K::Other,
                "Stamp this text. It may hold tokens filled in for each image: {name} {ext} {folder} {width} "
                "{height} {date} {year} {counter} {counter:N} {taken} {camera} {artist} {copyright} {exif:KEY}."),
        setting(G::Stamp, "font", "FAMILY", K::Other, "The text's font family."),
        setting(G::Stamp, "font-size", "POINTS", K::Other, "The text's size, 1 to 1000 points."),
        setting(G::Stamp, "color", "COLOR", K::Other, "The text's colour: #RRGGBB, or a name such as white."),
        flag(G::Stamp, "bold", "no-bold", "Bold text, or not."),
        flag(G::Stamp, "italic", "no-italic", "Italic text, or not."),
        flag(G::Stamp, "underline", "no-underline", "Underlined text, or not."),
        flag(G::Stamp, "strikeout", "no-strikeout", "Struck-out text, or not."),

        setting(G::Placement, "corner", "CORNER", K::Choice,
                "Place the stamp at an offset from this corner of each image: top-left, top-right, bottom-left "
                "or bottom-right.",
                list({"top-left", "top-right", "bottom-left", "bottom-right"})),
        setting(G::Placement, "offset", "X,Y", K::Other,
                "The stamp's distance from that corner, in pixels (20,20 unless a configuration says otherwise)."),
        setting(G::Placement, "at", "X%,Y%", K::Other,
                "Place the stamp by its share of the room around it instead: 0%,0% is the top left, 50%,50% the "
                "middle and 100%,100% the bottom right of each image, as the window's position marker places it."),

        setting(G::Effects, "scale", "PERCENT", K::Other,
                "Size the stamp to PERCENT (1 to 100) of an edge of each image (see --scale-edge); off keeps the "
                "stamp's own size."),
        setting(G::Effects, "scale-edge", "EDGE", K::Choice,
                "The edge --scale follows: width, height, shorter or longer (width unless a configuration says "
                "otherwise).",
                list({"width", "height", "shorter", "longer"})),
        setting(G::Effects, "opacity", "PERCENT", K::Other, "The stamp's opacity, 0 to 100."),
        setting(G::Effects, "rotate", "DEGREES", K::Other, "Turn the stamp clockwise, -360 to 360 degrees."),
        flag(G::Effects, "tile", "no-tile", "Repeat the stamp over the whole image, or not."),
        setting(G::Effects, "tile-spacing", "PERCENT", K::Other,
                "The room between tiled copies, 0 to 1000 % of the stamp's size."),
        flag(G::Effects, "stagger", "no-stagger", "Shift every other row of tiles by half a step, or not."),
        setting(G::Effects, "outline", "COLOR", K::Other, "Outline a text stamp in this colour; off for none."),
        setting(G::Effects, "outline-width", "PIXELS", K::Other, "The outline's width, 1 to 50 pixels."),
        setting(G::Effects, "shadow", "COLOR", K::Other, "Give a text stamp a shadow of this colour; off for none."),
        setting(G::Effects, "shadow-offset", "X,Y", K::Other, "Where the shadow falls, -100 to 100 pixels each way."),
        setting(G::Effects, "shadow-blur", "PIXELS", K::Other, "How soft the shadow is, 0 to 50 pixels."),

        option(G::Output, "output-dir", u'o', "DIR", K::Folder,
               "Write the results into DIR, made when it is missing. Without it, each result goes beside its "
               "image (unless a configuration names a folder).",
               true),
        setting(G::Output, "format", "FORMAT", K::Choice,
                "The results' type: original, jpeg, png, tiff, tga, psd or webp. original keeps each image's own "
                "type, except that GIF images become PNG and HEIC, AVIF and JPEG XL images become JPEG.",
                list({"original", "jpeg", "png", "tiff", "tga", "psd", "webp"})),
        setting(G::Output, "quality", "N|source", K::Other,
                "The quality of JPEG and WebP results, 0 to 99; source keeps a JPEG's own compression outside "
                "the stamp, and makes other JPEG and WebP results at 99."),
        flag(G::Output, "lossless", "no-lossless", "Make WebP results lossless, or lossy at the quality."),
        setting(G::Output, "existing", "ACTION", K::Choice,
                "What to do when a result file exists already: overwrite, skip or ask.",
                list({"overwrite", "skip", "ask"})),
        setting(G::Output, "language", "FILE|NAME", K::File,
                "The language of the log: a language file, or the name of one that comes with Markwell "
                "(english, deutsch, francais, chinese)."),

        option(G::Images, "recursive", u'r', "", K::None,
               "A folder stands for the images in its subfolders too, and with --output-dir their results go "
               "into the same subfolders under DIR.",
               false),
        option(G::Images, "files-from", QChar(), "FILE", K::File,
               "Also stamp the images named in FILE, one a line; - reads the names from standard input.", false),
        option(G::Images, "null", u'0', "", K::None,
               "The names in the --files-from list end with NUL bytes, not lines (as find -print0 writes them).",
               false),

        option(G::Run, "jobs", u'j', "N", K::Other,
               "Stamp with N processes at once (0: one per core; 1 unless given). The results, the log and the "
               "exit status are those of one process.",
               false),
        option(G::Run, "max-megapixels", QChar(), "N", K::Other,
               "Refuse, before decoding, images whose header claims more than N million pixels (300 unless "
               "given).",
               false),
        option(G::Run, "dry-run", u'n', "", K::None,
               "Say what would happen to each image and write nothing: write, replace, skip or ask and the "
               "result's name; missing for an image that is not there; clash for one whose result another image "
               "of the run would write. The exit status is the run's.",
               false),
        option(G::Run, "quiet", u'q', "", K::None,
               "Show no progress bar and no summary: only the lines about images that were not stamped.", false),
        option(G::Run, "show-config", QChar(), "", K::None,
               "Print the settings the configuration and the options make, and stamp nothing.", false),
        option(G::Run, "save-config", QChar(), "FILE", K::File,
               "Save the settings the configuration and the options make as a configuration file that the "
               "window and --config load, and stamp nothing.",
               false),

        option(G::Information, "help", u'h', "", K::None, "Show this text.", false),
        option(G::Information, "version", QChar(), "", K::None, "Show the program's version.", false),
    };
}

} // namespace

// The single table all three documentation outputs read: the help and the manual page take its
// help text, the completion its names, kinds and choices.
const QList<OptionSpec> &optionTable()
{
    static const QList<OptionSpec> table = makeTable();
    return table;
}

const OptionSpec *findOption(const QString &name)
{
    // Linear search in which the first match wins, so long names and negations must be unique
    // across the table.
    for (const OptionSpec &spec : optionTable()) {
        // A negation finds the same spec as its long name, so a caller tells on from off by
        // comparing the typed name with the spec's negation. The empty negation of most options is
        // never compared, so it matches nothing.
        if (spec.name == name || (!spec.negation.isEmpty() && spec.negation == name))
            return &spec;
    }
    return nullptr;
}

const OptionSpec *findShortOption(QChar name)
{
    for (const OptionSpec &spec : optionTable()) {
        // Options without a short letter hold a null QChar. This check keeps a null query from
        // matching them, so findShortOption(QChar()) gives nullptr.
        if (!spec.shortName.isNull() && spec.shortName == name)
            return &spec;
    }
    return nullptr;
}

QString groupHeading(OptionGroup group)
{
    // One heading per group. The switch has no default, so a group without a case here falls
    // through to the empty heading on the last line.
    switch (group) {
    case OptionGroup::Settings:
        return QStringLiteral("Where the settings come from");
    case OptionGroup::Stamp:
        return QStringLiteral("The stamp");
    case OptionGroup::Placement:
        return QStringLiteral("Where the stamp goes");
    case OptionGroup::Effects:
        return QStringLiteral("Stamp effects");
    case OptionGroup::Output:
        return QStringLiteral("The results");
    case OptionGroup::Images:
        return QStringLiteral("Which images");
    case OptionGroup::Run:
        return QStringLiteral("The run");
    case OptionGroup::Information:
        return QStringLiteral("Information");
    }
    return {};
}

} // namespace markwell
