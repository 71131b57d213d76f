#pragma once

#include "ConfigCodec.h"

#include <QByteArray>
#include <QString>

namespace markwell {

enum class ConfigFileStatus {
    Loaded,
    Missing,    // no file at the path
    Unreadable, // something is there but could not be read as a configuration file
    BadMagic,
    Corrupt,
};

// On any status but Loaded the settings are the plain defaults.
struct ConfigFileResult
{
    ConfigFileStatus status = ConfigFileStatus::Loaded;
    StampSettings settings;
    QString configurationName; // see ConfigDecodeResult
    QString errorText;         // the system's reason when the file could not be read

    bool ok() const { return status == ConfigFileStatus::Loaded; }
};

// A real configuration is a few hundred bytes; anything past this is not one.
inline constexpr qint64 MaxConfigFileBytes = 1024 * 1024;

// Reads only a regular file: a pipe, a device, a folder or a file past
// MaxConfigFileBytes is Unreadable at once, with the reason in errorText.
ConfigFileResult readConfigFile(const QString &path);

bool writeConfigFile(const QString &path, const StampSettings &settings, QString *error = nullptr);
// The start-up configuration also names the configuration its settings came from.
bool writeConfigFile(const QString &path, const StampSettings &settings, const QString &configurationName,
                     QString *error = nullptr);

// Writes to a temporary file beside the target and renames it into place, so a
// failed write leaves whatever was at the path untouched.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace markwell
