/*
 * Turns the argument list into a CommandLineOptions value in one pass and stops at the first
 * error, with options.error set. parseCommandLine sorts each argument into an image name, the
 * standard-input dash, a long option or a bundle of short flags. It looks each option up in the
 * option table and hands the option with its value to takeOption, which records settings changes
 * and fills the matching field.
 */
#include "CommandLineOptions.h"

#include "OptionTable.h"

namespace markwell {

namespace {

// Takes one option with its value; false with options.error set when it can't be used.
bool takeOption(CommandLineOptions &options, const OptionSpec &spec, const QString &typedName, const QString &value)
{
    const QString &name = spec.name;
    bool ok = true;
    // Recorded under the name as typed, and before the checks below, so the spelling used on the
    // command line is kept.
    if (spec.changesSettings)
        options.settingChanges.append({typedName, value});
    if (name == u"config") {
        options.configPath = value;
    } else if (name == u"output-dir") {
        options.outputDir = value;
    } else if (name == u"recursive") {
        options.recursive = true;
    } else if (name == u"files-from") {
        // Naming the same list twice is accepted, but a second, different list is an error. So is
        // --files-from after a lone dash, which has already set filesFrom to "-".
        if (!options.filesFrom.isEmpty() && options.filesFrom != value) {
            options.error = QStringLiteral("only one list of names can be read");
            return false;
        }
        options.filesFrom = value;
    } else if (name == u"null") {
        options.nulSeparated = true;
    } else if (name == u"jobs") {
        options.jobs = value.toInt(&ok);
        if (!ok || options.jobs < 0) {
            options.error = QStringLiteral("--jobs needs a number of 0 or more, not %1").arg(value);
            return false;
        }
    } else if (name == u"max-megapixels") {
        options.maxMegapixels = value.toLongLong(&ok);
        if (!ok || options.maxMegapixels < 1 || options.maxMegapixels > 100'000) {
            options.error = QStringLiteral("--max-megapixels needs a number from 1 to 100000, not %1").arg(value);
            return false;
        }
    } else if (name == u"dry-run") {
        options.dryRun = true;
    } else if (name == u"quiet") {
        options.quiet = true;
    } else if (name == u"show-config") {
        options.showConfig = true;
    } else if (name == u"save-config") {
        options.saveConfigPath = value;
    } else if (name == u"help") {
        options.help = true;
    } else if (name == u"version") {
        options.version = true;
    }
    // An option with no branch here only adds its settingChanges entry, if it has one.
    return true;
}

QString missingValueError(const OptionSpec &spec)
{
    // Short options report their long name here too.
    return QStringLiteral("--%1 needs a value (%2)").arg(spec.name, spec.valueName);
}

} // namespace

CommandLineOptions parseCommandLine(const QStringList &arguments)
{
    CommandLineOptions options;
    bool onlyImages = false;
    // Starts at 1 to skip the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"-" && !onlyImages) {
            // A lone dash: the names come on standard input.
            if (!options.filesFrom.isEmpty() && options.filesFrom != u"-") {
                options.error = QStringLiteral("- and --files-from %1 cannot be used together").arg(options.filesFrom);
                return options;
            }
            options.filesFrom = argument;
            continue;
        }
        // One leading dash is enough to count as an option, so an image name starting with a dash
        // must come after --.
        if (onlyImages || !argument.startsWith(u'-')) {
            options.images.append(argument);
            continue;
        }
        if (argument == u"--") {
            onlyImages = true;
            continue;
        }
        if (argument.startsWith(QStringLiteral("--"))) {
            const qsizetype equals = argument.indexOf(u'=');
            // For --jobs=4, equals is 6, typedName is mid(2, 4), which is jobs, and the value is
            // 4. Without =, the whole rest is the name and the value comes from the next argument.
            const QString typedName = argument.mid(2, equals < 0 ? -1 : equals - 2);
            const OptionSpec *spec = findOption(typedName);
            if (spec == nullptr) {
                options.error = QStringLiteral("unknown option --%1").arg(typedName);
                return options;
            }
            // findOption may match a typed name to a spec of another name; that form counts as a
            // negation and, like a plain flag, takes no value.
            const bool negation = typedName != spec->name;
            QString value;
            if (spec->valueName.isEmpty() || negation) {
                if (equals >= 0) {
                    options.error = QStringLiteral("--%1 takes no value").arg(typedName);
                    return options;
                }
            } else if (equals >= 0) {
                value = argument.mid(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                options.error = missingValueError(*spec);
                return options;
            }
            if (!takeOption(options, *spec, typedName, value))
                return options;
            continue;
        }
        // Short options, several flags in one argument, the last one perhaps with a value.
        for (qsizetype at = 1; at < argument.size(); ++at) {
            const OptionSpec *spec = findShortOption(argument[at]);
            if (spec == nullptr) {
                options.error = QStringLiteral("unknown option -%1").arg(argument[at]);
                return options;
            }
            QString value;
            if (!spec->valueName.isEmpty()) {
                if (at + 1 < argument.size()) {
                    value = argument.mid(at + 1);
                } else if (i + 1 < arguments.size()) {
                    value = arguments[++i];
                } else {
                    options.error = missingValueError(*spec);
                    return options;
                }
                // Ends the scan, since the rest of the argument was the value.
                at = argument.size();
            }
            if (!takeOption(options, *spec, spec->name, value))
                return options;
        }
    }
    return options;
}

} // namespace markwell
