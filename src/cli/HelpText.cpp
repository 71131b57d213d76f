/*
 * Builds the three texts of markwell-batch's documentation from shared pieces: the fixed
 * paragraphs, examples and exit status below, and the option table walked group by group in the
 * order groups() gives. commandLineHelp lays them out as plain text wrapped at LineWidth.
 * manualPage escapes each piece for roff. bashCompletion sorts the options by the kind of value
 * they take into case branches of a shell function. The synopsis and the bare -- are written
 * separately for the help and the manual page, so a change to one has to be made to both.
 */
#include "HelpText.h"

#include "OptionTable.h"

#include <QStringList>

namespace markwell {

namespace {

// Used only by the plain help; the manual page's SYNOPSIS section spells the same line out in roff
// markup.
const char *const Synopsis = "markwell-batch [OPTION]... [--] IMAGE|FOLDER...";

const char *const Summary = "stamp a batch of images with a picture or a text";

// Paragraphs that come before the options.
const QStringList &description()
{
    // Built on first call and shared by the help and the manual page, which both print these
    // paragraphs in this order.
    static const QStringList paragraphs = {
        QStringLiteral("Stamps every IMAGE the way the Markwell window would, and writes each result as a new file "
                       "named stamped_<name>. A FOLDER stands for the images directly inside it (with --recursive, "
                       "in its subfolders too); its files of other types are reported, one line each, and count as "
                       "not loaded."),
        QStringLiteral("The settings come from a configuration and the options: with no configuration at all, "
                       "--stamp FILE or --text TEXT is enough to start. Options are read in the order given; a "
                       "later one wins."),
    };
    return paragraphs;
}

// The command is printed as it stands (one line in the help, unfilled in the manual page); only
// the meaning is wrapped.
struct Example
{
    QString command;
    QString meaning;
};

const QList<Example> &examples()
{
    static const QList<Example> list = {
        {QStringLiteral("markwell-batch --stamp logo.png --corner bottom-right --offset 20,20 -o out -r photos/"),
         QStringLiteral("Stamps every image under photos/ with logo.png, 20 pixels from the bottom-right corner, and "
                        "writes the results into out/, in the same subfolders.")},
        {QStringLiteral("markwell-batch --text '© {year} {artist}' --font 'DejaVu Sans' --font-size 36 "
                        "--color white --shadow black --at 50%,90% --format webp -o web *.jpg"),
         QStringLiteral("Writes WebP copies with a copyright line near the bottom, centred.")},
        {QStringLiteral("find photos -name '*.jpg' -print0 | markwell-batch -c proofs.cfg --files-from - -0 -j 0"),
         QStringLiteral("Stamps the images find lists, with the settings of proofs.cfg, on every core.")},
    };
    return list;
}

// Paragraphs that come after the options.
const QStringList &notes()
{
    static const QStringList paragraphs = {
        QStringLiteral("Log lines go to standard output; messages, and a progress bar on a terminal, to standard "
                       "error. When a result file exists and the setting is ask, the question is asked on the "
                       "terminal if standard input is one (y yes, n no, a yes to all, N no to all; the last two hold "
                       "for the rest of the run), and counts as no otherwise. Two images whose results would have "
                       "one name are both reported and only the first is stamped. Ctrl+C, SIGTERM and SIGHUP stop "
                       "after the current files."),
        QStringLiteral("Every image is decoded in a separate worker process: a file that crashes or hangs the "
                       "decoder, or needs too much memory, is logged as not loaded with the reason, and the run goes "
                       "on. Each result depends only on the settings and its own image, so a long list can be split "
                       "over processes and machines (see the README)."),
    };
    return paragraphs;
}

// Shared by the help, where it is wrapped after "Exit status: ", and by the manual page's EXIT
// STATUS section.
const char *const ExitStatus =
    "0 when every image was saved, or skipped as the settings or an answer said; 1 when some image was not found, "
    "not loaded, not saved or not stamped for a name clash, or the run was stopped; 2 when the run did not start "
    "(bad arguments, an unreadable configuration, a failed check, a stamp picture that cannot be loaded).";

QString label(const OptionSpec &spec)
{
    // Four spaces stand in for "-x, " so that long names line up: "-o, --output-dir DIR" against "
    // --bold, --no-bold".
    QString text = spec.shortName.isNull() ? QStringLiteral("    ") : QStringLiteral("-%1, ").arg(spec.shortName);
    text += QStringLiteral("--") + spec.name;
    if (!spec.negation.isEmpty())
        text += QStringLiteral(", --") + spec.negation;
    if (!spec.valueName.isEmpty())
        text += u' ' + spec.valueName;
    return text;
}

// `text` broken into lines of at most `width` characters, each after `indent` spaces.
QString wrapped(const QString &text, int indent, int width)
{
    // Greedy filling: words join the current line until one more would pass `width`, and a single
    // word longer than `width` still gets a line of its own. Runs of spaces collapse to one, and
    // empty text gives an empty string.
    QString out;
    QString line;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        // Example with width 10: "aa bb cc dd" gives "aa bb cc" (8 characters), since adding " dd"
        // would make 11, then "dd" on the next line.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            out += QString(indent, u' ') + line + u'\n';
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        out += QString(indent, u' ') + line + u'\n';
    return out;
}

constexpr int LineWidth = 79;
// Help text starts at this column, so each help line holds at most LineWidth - HelpColumn = 53
// characters of words.
constexpr int HelpColumn = 26;

QList<OptionGroup> groups()
{
    // Sets the order of sections in the help and the manual page. An option whose group is missing
    // here appears in neither, though bashCompletion, which walks the table directly, still offers
    // it.
    return {OptionGroup::Settings, OptionGroup::Stamp, OptionGroup::Placement, OptionGroup::Effects,
            OptionGroup::Output,   OptionGroup::Images, OptionGroup::Run,      OptionGroup::Information};
}

// Text for roff: backslashes and dashes escaped, no line starting with a control
// character.
QString roff(const QString &text)
{
    QString escaped = text;
    // Backslashes go first: replacing dashes first would add backslashes that this line would then
    // turn into \e.
    escaped.replace(u'\\', QStringLiteral("\\e"));
    escaped.replace(u'-', QStringLiteral("\\-"));
    // Only the start of the text is checked. A leading \& is a zero-width character, so roff no
    // longer reads the line as a request.
    if (escaped.startsWith(u'.') || escaped.startsWith(u'\''))
        escaped.prepend(QStringLiteral("\\&"));
    return escaped;
}

QString roffLabel(const OptionSpec &spec)
{
    QString text;
    if (!spec.shortName.isNull())
        text += QStringLiteral("\\fB\\-%1\\fR, ").arg(spec.shortName);
    text += QStringLiteral("\\fB\\-\\-%1\\fR").arg(roff(spec.name));
    if (!spec.negation.isEmpty())
        text += QStringLiteral(", \\fB\\-\\-%1\\fR").arg(roff(spec.negation));
    if (!spec.valueName.isEmpty())
        text += QStringLiteral(" \\fI%1\\fR").arg(roff(spec.valueName));
    return text;
}

// Single quotes for a shell word.
QString shellWords(const QStringList &words)
{
    // The whole list becomes one argument, such as 'top-left top-right', which compgen -W splits
    // back into words.
    return u'\'' + words.join(u' ') + u'\'';
}

} // namespace

QString commandLineHelp()
{
    QString text = QStringLiteral("Usage: %1\n\n").arg(QLatin1String(Synopsis));
    for (const QString &paragraph : description())
        text += wrapped(paragraph, 0, LineWidth) + u'\n';
    for (const OptionGroup group : groups()) {
        text += groupHeading(group) + QStringLiteral(":\n");
        for (const OptionSpec &spec : optionTable()) {
            if (spec.group != group)
                continue;
            const QString name = QStringLiteral("  ") + label(spec);
            // Every help line carries HelpColumn spaces of indent. For a name under 25 characters,
            // mid() drops as many of the first line's spaces as the name is long, so the help goes
            // on at column 26. Example: "  -o, --output-dir DIR" is 22 characters, leaving 4
            // spaces before the text. A longer name stands on its own line.
            const QString help = wrapped(spec.help, HelpColumn, LineWidth - HelpColumn);
            if (name.size() < HelpColumn - 1)
                text += name + help.mid(name.size());
            else
                text += name + u'\n' + help;
        }
        text += u'\n';
    }
    // The bare -- has no table entry, so its line, padded to the help column, is written here and
    // again in manualPage.
    text += QStringLiteral("  --                      Every argument after this is an image, even one starting "
                           "with -.\n\n");
    text += QStringLiteral("Examples:\n");
    for (const Example &example : examples())
        text += QStringLiteral("  ") + example.command + u'\n' + wrapped(example.meaning, 6, LineWidth - 6);
    text += u'\n';
    for (const QString &paragraph : notes())
        text += wrapped(paragraph, 0, LineWidth) + u'\n';
    text += wrapped(QStringLiteral("Exit status: ") + QLatin1String(ExitStatus), 0, LineWidth);
    return text;
}

QString manualPage(const QString &version)
{
    QString page;
    // The date field of .TH is left empty; the version goes into the source field.
    page += QStringLiteral(".TH MARKWELL\\-BATCH 1 \"\" \"Markwell %1\" \"User Commands\"\n").arg(version);
    page += QStringLiteral(".SH NAME\nmarkwell\\-batch \\- %1\n").arg(QLatin1String(Summary));
    page += QStringLiteral(".SH SYNOPSIS\n.B markwell\\-batch\n[\\fIOPTION\\fR]... [\\fB\\-\\-\\fR] "
                           "\\fIIMAGE\\fR|\\fIFOLDER\\fR...\n");
    page += QStringLiteral(".SH DESCRIPTION\n");
    for (const QString &paragraph : description())
        page += roff(paragraph) + QStringLiteral("\n.PP\n");
    page += QStringLiteral(".SH OPTIONS\n");
    for (const OptionGroup group : groups()) {
        page += QStringLiteral(".SS %1\n").arg(roff(groupHeading(group)));
        for (const OptionSpec &spec : optionTable()) {
            if (spec.group == group)
                page += QStringLiteral(".TP\n%1\n%2\n").arg(roffLabel(spec), roff(spec.help));
        }
    }
    page += QStringLiteral(".TP\n\\fB\\-\\-\\fR\nEvery argument after this is an image, even one starting with "
                           "\\-.\n");
    page += QStringLiteral(".SH NOTES\n");
    for (const QString &paragraph : notes())
        page += roff(paragraph) + QStringLiteral("\n.PP\n");
    page += QStringLiteral(".SH \"EXIT STATUS\"\n%1\n").arg(roff(QLatin1String(ExitStatus)));
    page += QStringLiteral(".SH EXAMPLES\n");
    for (const Example &example : examples())
        page += QStringLiteral(".PP\n.nf\n%1\n.fi\n%2\n").arg(roff(example.command), roff(example.meaning));
    page += QStringLiteral(".SH \"SEE ALSO\"\n.BR markwell (1)\n");
    return page;
}

QString bashCompletion()
{
    QStringList options;
    QStringList files;
    QStringList folders;
    QStringList freeValues;
    QString choices;
    for (const OptionSpec &spec : optionTable()) {
        QStringList names = {QStringLiteral("--") + spec.name};
        if (!spec.shortName.isNull())
            names.append(QStringLiteral("-") + spec.shortName);
        options += names;
        if (!spec.negation.isEmpty())
            options.append(QStringLiteral("--") + spec.negation);
        // Each option's names land in the list for its value kind. File and Folder options
        // complete file or folder names, and each Choice option gets its own branch with its
        // words. Other values complete nothing. None options take no value, so the word after them
        // completes as usual.
        switch (spec.kind) {
        case ValueKind::File:
            files += names;
            break;
        case ValueKind::Folder:
            folders += names;
            break;
        case ValueKind::Choice:
            choices += QStringLiteral("        %1)\n            mapfile -t COMPREPLY < <(compgen -W %2 -- \"$cur\")\n"
                                      "            return ;;\n")
                           .arg(names.join(u'|'), shellWords(spec.choices));
            break;
        case ValueKind::Other:
            freeValues += names;
            break;
        case ValueKind::None:
            break;
        }
    }
    QString script = QStringLiteral("# bash completion for markwell-batch; made from its option table.\n"
                                    "_markwell_batch()\n"
                                    "{\n"
                                    "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                                    "    COMPREPLY=()\n"
                                    "    case $prev in\n");
    script += QStringLiteral("        %1)\n            compopt -o filenames\n"
                             "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n            return ;;\n")
                  .arg(files.join(u'|'));
    script += QStringLiteral("        %1)\n            compopt -o filenames\n"
                             "            mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n            return ;;\n")
                  .arg(folders.join(u'|'));
    script += choices;
    // An option with a free value offers no suggestions: the branch returns with COMPREPLY empty.
    script += QStringLiteral("        %1)\n            return ;;\n").arg(freeValues.join(u'|'));
    // Outside a value, a word starting with - completes from every long, short and negated option
    // name. Any other word completes as a file name, since it names an image or folder.
    script += QStringLiteral("    esac\n"
                             "    if [[ $cur == -* ]]; then\n"
                             "        mapfile -t COMPREPLY < <(compgen -W %1 -- \"$cur\")\n"
                             "        return\n"
                             "    fi\n"
                             "    compopt -o filenames\n"
                             "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
                             "}\n"
                             "complete -F _markwell_batch markwell-batch\n")
                  .arg(shellWords(options));
    return script;
}

} // namespace markwell
