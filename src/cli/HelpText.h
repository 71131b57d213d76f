#pragma once

#include <QString>

namespace markwell {

// markwell-batch's documentation, made from the option table: --help, the manual page
// and the bash completion say the same things.

QString commandLineHelp();

// The manual page in roff, for `version` of the program.
QString manualPage(const QString &version);

// A bash completion script for markwell-batch.
QString bashCompletion();

} // namespace markwell
