#pragma once

// TestDir: a temporary folder with files of chosen names, for the catalogue and worker
// tests; backup names are built by backupName so that each test shows only what differs.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

class TestDir
{
public:
    QString path() const { return dir.path(); }

    // Creates an empty file (and its folders) at the relative path; returns its absolute path.
    QString touch(const QString& relative) const
    {
        const QString absolute = dir.path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(absolute).absolutePath());
        QFile file(absolute);
        file.open(QIODevice::WriteOnly);
        return absolute;
    }

    QString mkdir(const QString& relative) const
    {
        const QString absolute = dir.path() + QLatin1Char('/') + relative;
        QDir().mkpath(absolute);
        return absolute;
    }

private:
    QTemporaryDir dir;
};

// A 32-character document id of letters and digits, different for each n.
inline QString testId(int n)
{
    return QStringLiteral("Doc%1").arg(n, 4, 10, QLatin1Char('0')).leftJustified(32, QLatin1Char('x'));
}

inline QString backupName(const QString& base, const QString& docExt, const QString& id,
                          const QString& stamp, const QString& ext)
{
    return QStringList{base, docExt, id, stamp, ext}.join(QLatin1Char('.'));
}
