#include "CommandLineOptions.h"

namespace markwell {

namespace {

// The value of an option given as "--name VALUE" or "--name=VALUE": true with the value
// when `argument` is that option, moving `i` past a separate value.
bool optionValue(const QStringList &arguments, qsizetype &i, const QString &name, QString &value, bool &missing)
{
    const QString &argument = arguments[i];
    if (argument == name) {
        missing = ++i >= arguments.size();
        if (!missing)
            value = arguments[i];
        return true;
    }
    if (argument.startsWith(name + u'=')) {
        value = argument.mid(name.size() + 1);
        return true;
    }
    return false;
}

} // namespace

CommandLineOptions parseCommandLine(const QStringList &arguments)
{
    CommandLineOptions options;
    bool onlyImages = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        QString value;
        bool missing = false;
        bool ok = false;
        if (onlyImages) {
            options.images.append(argument);
        } else if (argument == u"--") {
            onlyImages = true;
        } else if (argument == u"--help" || argument == u"-h") {
            options.help = true;
        } else if (argument == u"--version") {
            options.version = true;
        } else if (argument == u"--dry-run" || argument == u"-n") {
            options.dryRun = true;
        } else if (argument == u"-0" || argument == u"--null") {
            options.nulSeparated = true;
        } else if (optionValue(arguments, i, QStringLiteral("--files-from"), value, missing)) {
            if (missing) {
                options.error = QStringLiteral("--files-from needs a file name, or - for standard input");
                return options;
            }
            options.filesFrom = value;
        } else if (optionValue(arguments, i, QStringLiteral("--config"), value, missing)) {
            if (missing) {
                options.error = QStringLiteral("--config needs a file name");
                return options;
            }
            options.configPath = value;
        } else if (optionValue(arguments, i, QStringLiteral("--jobs"), value, missing)) {
            options.jobs = value.toInt(&ok);
            if (missing || !ok || options.jobs < 0) {
                options.error = missing ? QStringLiteral("--jobs needs a number")
                                        : QStringLiteral("--jobs needs a number of 0 or more, not %1").arg(value);
                return options;
            }
        } else if (optionValue(arguments, i, QStringLiteral("--max-megapixels"), value, missing)) {
            options.maxMegapixels = value.toLongLong(&ok);
            if (missing || !ok || options.maxMegapixels < 1 || options.maxMegapixels > 100'000) {
                options.error =
                    missing ? QStringLiteral("--max-megapixels needs a number")
                            : QStringLiteral("--max-megapixels needs a number from 1 to 100000, not %1").arg(value);
                return options;
            }
        } else if (argument.startsWith(u'-') && argument.size() > 1) {
            options.error = QStringLiteral("unknown option %1").arg(argument);
            return options;
        } else {
            options.images.append(argument);
        }
    }
    return options;
}

QString commandLineHelp()
{
    return QStringLiteral("Usage: markwell-batch [OPTION]... [--] IMAGE|FOLDER...\n"
                          "\n"
                          "Stamps every IMAGE the way the Markwell window would and writes each result as a\n"
                          "new file named stamped_<name>. A FOLDER stands for the images directly inside it;\n"
                          "its other files are reported, one line each, and count as not loaded.\n"
                          "\n"
                          "  --config FILE  take the settings from this configuration file; without it, from\n"
                          "                 the configuration the window saved when it last closed, else the\n"
                          "                 built-in defaults\n"
                          "  --jobs N       stamp with N processes at once (0: one per core; default 1); the\n"
                          "                 results, the log and the exit status are those of one process\n"
                          "  --max-megapixels N\n"
                          "                 refuse, before decoding, images whose header claims more than N\n"
                          "                 million pixels (default 300)\n"
                          "  --files-from FILE\n"
                          "                 also stamp the images named in FILE, one a line (- reads them\n"
                          "                 from standard input)\n"
                          "  -0, --null     the names in the --files-from list end with NUL bytes, not lines\n"
                          "  -n, --dry-run  say what would happen to each image (write, replace, skip, ask\n"
                          "                 and the result's name; missing for an image that is not there)\n"
                          "                 and write nothing; the exit status is the run's\n"
                          "  --             every argument after this is an image, even one starting with -\n"
                          "  -h, --help     show this text\n"
                          "  --version      show the program's version\n"
                          "\n"
                          "Log lines go to standard output, messages and a progress bar (on a terminal) to\n"
                          "standard error. When a result file exists and the configuration says Ask, the\n"
                          "question is asked on the terminal if standard input is one (y yes, n no, a yes\n"
                          "to all, N no to all; the last two hold for the rest of the run), and counts as\n"
                          "No otherwise. Ctrl+C, SIGTERM and SIGHUP stop after the current files.\n"
                          "\n"
                          "Every image is decoded in a separate worker process: a file that crashes or\n"
                          "hangs the decoder, or needs too much memory, is logged as not loaded with the\n"
                          "reason, and the run goes on.\n"
                          "\n"
                          "Exit status: 0 every image was saved or skipped as the configuration or an answer\n"
                          "said, 1 some image was not found, not loaded or not saved (or the run was\n"
                          "stopped), 2 the run did not start (bad arguments, an unreadable configuration, a\n"
                          "failed check, a stamp picture that cannot be loaded).\n");
}

} // namespace markwell
