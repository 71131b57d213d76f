#pragma once

#include <QString>

#include <cstdio>
#include <memory>

namespace markwell {

struct StdioFileCloser
{
    void operator()(std::FILE *file) const
    {
        if (file)
            std::fclose(file);
    }
};

// A C stream for the libraries that read through one, closed when it goes.
using StdioFile = std::unique_ptr<std::FILE, StdioFileCloser>;

// Opens `path`, its name kept byte for byte; null when it can't be opened.
StdioFile openStdioFile(const QString &path, const char *mode);

} // namespace markwell
