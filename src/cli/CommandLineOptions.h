#pragma once

#include <QString>
#include <QStringList>

namespace markwell {

struct CommandLineOptions
{
    QString configPath; // empty: the start-up configuration, else the defaults
    QStringList images;
    int jobs = 1;             // worker processes; 0: one per core
    qint64 maxMegapixels = 0; // 0: the built-in limit
    bool help = false;
    bool version = false;
    bool dryRun = false;       // say what would happen to each image, and do nothing
    QString filesFrom;         // a file of image names ("-": standard input); empty: none
    bool nulSeparated = false; // the names in filesFrom end with NUL bytes, not lines
    QString error;             // set when the arguments cannot be used
};

// Reads `markwell-batch [--config FILE] [--] IMAGE...` (program name first).
CommandLineOptions parseCommandLine(const QStringList &arguments);

QString commandLineHelp();

} // namespace markwell
