#pragma once

// A tiny file system of its own for tests that need a disk to fill up: a tmpfs mounted
// on a folder for as long as the object lives. Mounting needs root (or the right
// capability); where it is not allowed, mounted() is false and error() says why.

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace imagetest {

class SmallDisk
{
public:
    SmallDisk(const QString &folder, int kilobytes)
        : m_folder(folder)
    {
        if (!QDir().mkpath(folder)) {
            m_error = QStringLiteral("cannot make %1").arg(folder);
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0) {
            m_error = QStringLiteral("mounting a %1 kB tmpfs was refused: %2")
                          .arg(kilobytes)
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted && ::umount2(QFile::encodeName(m_folder).constData(), 0) != 0)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString filePath(const QString &name) const { return QDir(m_folder).filePath(name); }

    qint64 freeBytes() const
    {
        struct statvfs info = {};
        if (::statvfs(QFile::encodeName(m_folder).constData(), &info) != 0)
            return -1;
        return qint64(info.f_bavail) * qint64(info.f_frsize);
    }

    // Takes up the disk with a file called `name` until only `bytes` are left free.
    bool fillLeaving(qint64 bytes, const QString &name = QStringLiteral("filler"))
    {
        const qint64 take = freeBytes() - bytes;
        if (take < 0)
            return false;
        QFile filler(filePath(name));
        return filler.open(QIODevice::WriteOnly) && filler.write(QByteArray(take, 'f')) == take && filler.flush() &&
               freeBytes() <= bytes;
    }

private:
    QString m_folder;
    QString m_error;
    bool m_mounted = false;
};

inline QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace imagetest
