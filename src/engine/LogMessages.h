#pragma once

#include "FileWork.h"
#include "StampSettings.h"

#include <QString>

namespace markwell {

class TLanguage;

// The run log's and the run's messages, assembled from language texts, blanks and
// paths. A missing language text leaves its place empty.

// L("File") + " " + path + " " + L(key), for the per-file entries and questions. The
// path is shown with control characters and undecodable bytes escaped, so a name can
// never forge a line of its own.
QString fileMessage(const TLanguage &language, const QString &path, const QString &key);
// The same, followed by the reason when there is one: " " + the reason's text, a
// sentence of its own.
QString fileMessage(const TLanguage &language, const QString &path, const QString &key,
                    const std::optional<FileFailure> &reason);
// The reason's text in the language, ending in a full stop.
QString failureText(const TLanguage &language, const FileFailure &failure);
// L("LogFinished") + " " + saved + " " + L("of") + " " + listed + "."
QString finishedMessage(const TLanguage &language, int saved, int listed);
// L("LogStarted") + " " + version
QString startedMessage(const TLanguage &language, const QString &version);
// L("LogNotAdded") + " " + the first few paths, then L("LogAndMore") for the rest: files
// the list turned away because they are not pictures of a type the program reads.
QString notAddedMessage(const TLanguage &language, const QStringList &paths);
// That `token` of the stamp text had no value for `path` and was left empty.
QString tokenMissingMessage(const TLanguage &language, const QString &token, const QString &path);
// That `path` was not stamped because its result would replace the result that
// `earlier` gave in the same run.
QString sameDestinationMessage(const TLanguage &language, const QString &path, const QString &earlier);
// That `path` was saved as `destination` in `format`, since its own type cannot be
// written (see convertedOutputFormat).
QString convertedFormatMessage(const TLanguage &language, const QString &path, const QString &destination,
                               OutputFormat format);
// L("LogStamp") + " " + path, followed by the reason when there is one.
QString stampFailedMessage(const TLanguage &language, const QString &path,
                           const std::optional<FileFailure> &reason = std::nullopt);

} // namespace markwell
