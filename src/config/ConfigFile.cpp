/*
 * Loads settings from a configuration file and saves them back. Reading goes through
 * readRegularFile, capped at MaxConfigFileBytes, and then through decodeConfig. Each outcome
 * becomes one ConfigFileStatus, and the settings and name are copied only when decoding succeeds.
 * Writing encodes the settings and passes the bytes to writeFileAtomically, which stages them in a
 * QSaveFile.
 */
#include "ConfigFile.h"

#include "RegularFile.h"

#include <QSaveFile>

#include <cerrno>

namespace markwell {

namespace {

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

ConfigFileResult readConfigFile(const QString &path)
{
    ConfigFileResult result;
    const RegularFileRead file = readRegularFile(path, MaxConfigFileBytes);
    if (!file.ok()) {
        // An empty path, or a path whose file or parent folder does not exist, counts as Missing
        // with no error text; any other failure is Unreadable and carries the system's reason.
        const bool nothingThere = file.systemError == ENOENT || file.systemError == ENOTDIR || path.isEmpty();
        result.status = nothingThere ? ConfigFileStatus::Missing : ConfigFileStatus::Unreadable;
        if (!nothingThere)
            result.errorText = file.error;
        return result;
    }
    const QByteArray &bytes = file.bytes;

    // On BadMagic or Corrupt the result keeps its default-constructed settings and an empty name.
    const ConfigDecodeResult decoded = decodeConfig(bytes);
    switch (decoded.error) {
    case ConfigDecodeError::None:
        result.settings = decoded.settings;
        result.configurationName = decoded.configurationName;
        break;
    case ConfigDecodeError::BadMagic:
        result.status = ConfigFileStatus::BadMagic;
        break;
    case ConfigDecodeError::Corrupt:
        result.status = ConfigFileStatus::Corrupt;
        break;
    }
    return result;
}

bool writeConfigFile(const QString &path, const StampSettings &settings, QString *error)
{
    return writeConfigFile(path, settings, QString(), error);
}

bool writeConfigFile(const QString &path, const StampSettings &settings, const QString &configurationName,
                     QString *error)
{
    return writeFileAtomically(path, encodeConfig(settings, configurationName), error);
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        // The reason is read before cancelWriting discards the staged file.
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(error, reason);
    }
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

} // namespace markwell
