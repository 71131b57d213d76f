/*
 * Works out a result's file name from its source's path by string work alone, with no file system
 * access. convertedOutputFormat picks a replacement format from the suffix when the output format
 * is Original, and outputPath uses that format to choose the extension.
 */
#include "OutputPath.h"

namespace markwell {

std::optional<OutputFormat> convertedOutputFormat(const QString &sourcePath, OutputFormat outputFormat)
{
    if (outputFormat != OutputFormat::Original)
        return std::nullopt;
    const qsizetype slash = sourcePath.lastIndexOf(u'/');
    const qsizetype dot = sourcePath.lastIndexOf(u'.');
    // There is no suffix when the path has no dot, or when the last dot lies in a folder name, as
    // in "/a.b/c".
    if (dot <= slash)
        return std::nullopt;
    const QString suffix = sourcePath.mid(dot + 1).toLower();
    if (suffix == u"gif")
        return OutputFormat::Png;
    if (suffix == u"heic" || suffix == u"heif" || suffix == u"avif" || suffix == u"jxl")
        return OutputFormat::Jpeg;
    return std::nullopt;
}

QString outputPath(const QString &sourcePath, DestMode destMode, const QString &customFolder, OutputFormat outputFormat)
{
    // When the path has no slash, nameStart is 0 and the folder part is empty.
    const qsizetype nameStart = sourcePath.lastIndexOf(u'/') + 1;
    const QString folder = sourcePath.left(nameStart);
    QString fileName = OutputPrefix + sourcePath.mid(nameStart);

    // For example, "x/a.gif" with Original gives "x/stamped_a" plus the PNG extension. An empty
    // extension leaves the name as it is.
    const QString extension = outputExtension(convertedOutputFormat(sourcePath, outputFormat).value_or(outputFormat));
    if (!extension.isEmpty()) {
        // The prefix holds no dot, so any dot found belongs to the source's name. A name without a
        // dot has the extension appended.
        const qsizetype dot = fileName.lastIndexOf(u'.');
        if (dot >= 0)
            fileName.truncate(dot);
        fileName += extension;
    }

    // The custom folder is used as typed; a trailing "/" gives a doubled separator,
    // which the file system reads as one.
    if (destMode == DestMode::Custom)
        return customFolder + u'/' + fileName;
    return folder + fileName;
}

} // namespace markwell
