/*
 * Opens a C stream under the name's own bytes, so a name that is not UTF-8 still opens; the stream
 * closes itself.
 */
#include "StdioFile.h"

#include "FileNames.h"

namespace markwell {

StdioFile openStdioFile(const QString &path, const char *mode)
{
    return StdioFile(std::fopen(encodeFileName(path).constData(), mode));
}

} // namespace markwell
