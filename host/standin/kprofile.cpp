#include "kprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {
QBasicMutex g_lock;

QString& overrideDir()
{
    static QString dir;
    return dir;
}
}

namespace orbalis {

QString profileDir()
{
    QString dir;
    {
        QMutexLocker locker(&g_lock);
        dir = overrideDir();
    }
    if (dir.isEmpty())
        dir = qEnvironmentVariable("RAVOVU_HOME");
    if (dir.isEmpty()) {
        // Not the application's own folder: every process of the suite shares one profile.
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        dir = (base.isEmpty() ? QDir::homePath() : base) + QStringLiteral("/ravovu");
    }
    dir = QDir::cleanPath(QDir(dir).absolutePath());
    if (!QFileInfo(dir).isDir())
        QDir().mkpath(dir); // a failure only means that nothing persists
    return dir;
}

void setProfileDir(const QString& dir)
{
    QMutexLocker locker(&g_lock);
    overrideDir() = dir;
}

QString profileDirOverride()
{
    QMutexLocker locker(&g_lock);
    return overrideDir();
}

QString profilePath(const QString& relativePath)
{
    return profileDir() + QLatin1Char('/') + relativePath;
}

bool appendJsonLine(const QString& fileName, const QByteArray& json)
{
    // Parsed inside an array so that any JSON value passes and comes out on one line.
    QJsonParseError error{};
    const QJsonDocument wrapped =
        QJsonDocument::fromJson(QByteArray("[") + json + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !wrapped.isArray()
        || wrapped.array().size() != 1)
        return false;
    QByteArray line = QJsonDocument(wrapped.array()).toJson(QJsonDocument::Compact);
    line = line.mid(1, line.size() - 2);
    line.append('\n');

    const QString path = profilePath(fileName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const bool written = file.write(line) == line.size();
    return file.flush() && written;
}

}
