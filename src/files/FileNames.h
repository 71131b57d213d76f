#pragma once

#include <QByteArray>
#include <QString>

namespace markwell {

// File names on Linux are bytes, not text. A name that is not valid UTF-8 is kept as
// text by turning each byte that does not decode into a lone surrogate U+DC80..U+DCFF,
// and turned back into the same bytes on the way out, so such a file can still be
// opened, stamped and named in the log.
QString decodeFileName(const QByteArray &bytes);
QByteArray encodeFileName(const QString &name);

// A name as the log shows it: control characters (a newline would forge a second log
// line) and bytes that were not UTF-8 are written as escapes such as \n or \xFF.
QString printableFileName(const QString &name);

} // namespace markwell
