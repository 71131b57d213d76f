#pragma once

#include <QByteArray>
#include <QString>

namespace markwell {

struct RegularFileRead
{
    QByteArray bytes;
    QString error;       // empty when the file was read whole
    int systemError = 0; // errno of the call that failed; 0 when refused for its type or size

    bool ok() const { return error.isEmpty(); }
};

// Reads a whole file that the user named, refusing what is not an ordinary file: a FIFO
// would block the reader forever, a device such as /dev/zero never ends, and a folder
// has no bytes. A file larger than `maxBytes` is refused without reading it whole, and
// one that grows while it is read is refused as soon as it passes the cap, so no more
// than maxBytes + 1 bytes are ever held. The error texts are short English sentences
// that carry the system's reason where there is one.
RegularFileRead readRegularFile(const QString &path, qint64 maxBytes);

} // namespace markwell
