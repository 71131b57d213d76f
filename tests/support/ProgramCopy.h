#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace markwell::test {

// markwell-batch finds its languages and its worker through its own folder, and its
// start-up configuration there too, so each test runs a copy in a folder of its own:
// `folder`/program. The path of the copy, or nothing when it could not be made.
inline QString copyProgram(const QString &folder)
{
    const QString program = folder + QStringLiteral("/program/");
    const bool copied =
        QDir(folder).mkpath(QStringLiteral("program/languages")) &&
        QFile::copy(QStringLiteral(MARKWELL_BIN_DIR "/markwell-batch"), program + QStringLiteral("markwell-batch")) &&
        QFile::copy(QStringLiteral(MARKWELL_BIN_DIR "/markwell-worker"), program + QStringLiteral("markwell-worker")) &&
        QFile::copy(QStringLiteral(MARKWELL_SOURCE_DIR "/languages/english.ini"),
                    program + QStringLiteral("languages/english.ini"));
    return copied ? program + QStringLiteral("markwell-batch") : QString();
}

} // namespace markwell::test
