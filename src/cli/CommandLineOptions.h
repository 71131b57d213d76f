#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace markwell {

// An option that changes one setting, with its value as given ("" for a flag). `name`
// is the long name as typed, a negation ("no-bold") included.
struct SettingChange
{
    QString name;
    QString value;
};

struct CommandLineOptions
{
    QString configPath; // empty: the start-up configuration, else the defaults
    QStringList images;
    QList<SettingChange> settingChanges; // in the order given
    QString outputDir;                   // as given with --output-dir; empty: none
    int jobs = 1;                        // worker processes; 0: one per core
    qint64 maxMegapixels = 0;            // 0: the built-in limit
    bool help = false;
    bool version = false;
    bool dryRun = false; // say what would happen to each image, and do nothing
    bool quiet = false;  // only the lines about images that were not stamped
    bool showConfig = false;
    QString saveConfigPath;
    bool recursive = false;
    QString filesFrom;         // a file of image names ("-": standard input); empty: none
    bool nulSeparated = false; // the names in filesFrom end with NUL bytes, not lines
    QString error;             // set when the arguments cannot be used
};

// Reads markwell-batch's arguments (program name first): long options as "--name VALUE"
// or "--name=VALUE", short ones as "-x VALUE" or "-xVALUE", flags grouped as in "-rq".
CommandLineOptions parseCommandLine(const QStringList &arguments);

} // namespace markwell
