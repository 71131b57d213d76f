#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace markwell {

// Every option of markwell-batch, once: the parser, --help, the manual page and the
// shell completion are all made from this table, so they cannot drift apart.

enum class OptionGroup { Settings, Stamp, Placement, Effects, Output, Images, Run, Information };

// What an option's value is, for the shell completion.
enum class ValueKind { None, File, Folder, Choice, Other };

struct OptionSpec
{
    QString name;         // the long name without dashes: "output-dir"
    QChar shortName;      // 'o', or null
    QString valueName;    // "DIR"; empty for an option without a value
    QString negation;     // "no-bold" for a flag that can be turned off again; else empty
    OptionGroup group;
    ValueKind kind;
    QStringList choices;  // the values a Choice takes
    QString help;         // one paragraph
    bool changesSettings; // applied to the settings, in the order given
};

const QList<OptionSpec> &optionTable();

// The option called `name` (long name without dashes, or a negation), or nullptr.
const OptionSpec *findOption(const QString &name);
const OptionSpec *findShortOption(QChar name);

// The heading of a group in --help and the manual page.
QString groupHeading(OptionGroup group);

} // namespace markwell
