#pragma once

// File systems a test mounts for itself through FUSE: a FAT image (case-insensitive,
// refuses :?*"<>| and \ in names) and a second path to a folder with a device and inode
// numbers of its own, as a share mounted twice shows. Each is unmounted again however
// the test ends; isMounted() is false where the machine has no FUSE or the tools.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace testmounts {

// Whether something is mounted at path: its device differs from its parent's.
inline bool isMountPoint(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat here;
    struct stat above;
    return ::stat(QFile::encodeName(path).constData(), &here) == 0
        && ::stat(QFile::encodeName(path + QStringLiteral("/..")).constData(), &above) == 0
        && here.st_dev != above.st_dev;
#else
    Q_UNUSED(path)
    return false;
#endif
}

class FuseMount
{
public:
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;
    ~FuseMount()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), path()});
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(10000))
                m_daemon.kill();
        }
    }
    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.filePath(QStringLiteral("mnt")); }

protected:
    FuseMount() = default;
    // Starts the file system's daemon in the foreground and waits for the mount.
    void mount(const QString& program, const QStringList& arguments)
    {
        if (!QFile::exists(QStringLiteral("/dev/fuse")) || !QDir().mkpath(path())
            || QStandardPaths::findExecutable(QStringLiteral("fusermount")).isEmpty())
            return;
        // Some tell of every call they serve.
        m_daemon.setStandardOutputFile(QProcess::nullDevice());
        m_daemon.setStandardErrorFile(QProcess::nullDevice());
        m_daemon.start(program, arguments);
        if (!m_daemon.waitForStarted())
            return;
        m_mounted = QTest::qWaitFor([this] { return isMountPoint(path()) || m_daemon.state() == QProcess::NotRunning; },
                                    30000)
            && isMountPoint(path());
    }
    QTemporaryDir m_dir;

private:
    QProcess m_daemon;
    bool m_mounted = false;
};

// A fresh FAT file system of sizeMiB in an image file.
class FatMount : public FuseMount
{
public:
    explicit FatMount(int sizeMiB = 32)
    {
        const QString image = m_dir.filePath(QStringLiteral("fat.img"));
        QFile file(image);
        if (!m_dir.isValid() || QStandardPaths::findExecutable(QStringLiteral("fusefat")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty()
            || !file.open(QIODevice::WriteOnly) || !file.resize(qint64(sizeMiB) << 20))
            return;
        file.close();
        QProcess mkfs;
        mkfs.start(QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}),
                   {image});
        if (!mkfs.waitForFinished() || mkfs.exitCode() != 0)
            return;
        mount(QStringLiteral("fusefat"), {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("rw+"), image, path()});
    }
};

// folder again under path(), through the mirror file system of script (python3-fusepy).
class MirrorMount : public FuseMount
{
public:
    MirrorMount(const QString& script, const QString& folder)
    {
        if (m_dir.isValid() && QFile::exists(script) && QFile::exists(QStringLiteral("/usr/bin/python3")))
            mount(QStringLiteral("/usr/bin/python3"), {script, folder, path()});
    }
};

}
