#include "kdurablesettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#ifndef _WIN32
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QLockFile>
#endif

namespace {

using Values = QHash<QString, QVariant>;

#ifdef _WIN32
constexpr Qt::CaseSensitivity kKeyCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kKeyCase = Qt::CaseSensitive;
#endif

// As the INI form reads values back: a bool as "true", a list of one as its string.
bool sameStored(const QVariant& a, const QVariant& b)
{
    return a == b || (a.toStringList() == b.toStringList() && a.toString() == b.toString());
}

// Keys as QSettings spells them: no empty parts between, before or after slashes.
QString normalKey(const QString& key)
{
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// Whether removing `removed` takes `key` with it (an empty removal takes everything).
bool covers(const QString& removed, const QString& key)
{
    return removed.isEmpty() || key.compare(removed, kKeyCase) == 0
        || (key.size() > removed.size() && key.at(removed.size()) == QLatin1Char('/')
            && key.startsWith(removed, kKeyCase));
}

const QString kEarlier = QStringLiteral("earlier~");
const QString kWritten = QStringLiteral("written~");

// Names of the writer's own: two processes (or two writes of one) never share one.
QString ownName(const QString& path, const QString& kind)
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("%1.%2-%3.%4")
        .arg(path)
        .arg(QCoreApplication::applicationPid())
        .arg(++counter)
        .arg(kind);
}

// A second name for the file as it is: a link costs no room on a full disk.
bool secondName(const QString& path, const QString& name)
{
#ifndef _WIN32
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(name).constData()) == 0)
        return true;
    if (errno == ENOENT)
        return false;
#endif
    return QFile::copy(path, name);
}

// Under the folder's lock no other writer is at work: any name of ours left there belongs to
// a writer that was killed.
void removeLeftovers(const QString& path)
{
    const QFileInfo store(path);
    const QDir folder = store.absoluteDir();
    const QStringList names = folder.entryList({store.fileName() + QStringLiteral(".*~")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (name.endsWith(kEarlier) || name.endsWith(kWritten))
            QFile::remove(folder.filePath(name));
    }
}

// The store as the disk now holds it. Qt keeps the parse of a file it has read, by name,
// size and millisecond time, so a file read under its own name may answer with an earlier
// version: read under a name never read before, and let Qt forget that name again.
bool readFromDisk(const QString& path, Values* values)
{
    values->clear();
    const QString name = ownName(path, kWritten);
    if (!secondName(path, name))
        return false;
    bool ok = false;
    {
        QSettings disk(name, QSettings::IniFormat);
        ok = disk.status() == QSettings::NoError;
        const QStringList keys = disk.allKeys();
        for (const QString& key : keys)
            values->insert(key, disk.value(key));
        QFile::remove(name);
        // Read again as the empty file it now is: Qt keeps no parse of an empty file.
        disk.sync();
    }
    return ok;
}

qint64 modifiedMs(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
}

// Gives the file a modification time after `after`: Qt tells a changed file from the one it
// has parsed by size and millisecond time only, so no two versions of a store may share a
// time. A file system that keeps coarser times gets a whole step of them.
qint64 stampAfter(const QString& path, qint64 after)
{
    if (modifiedMs(path) > after)
        return modifiedMs(path);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const qint64 step : {qint64(1), qint64(1000), qint64(2000)}) {
        const qint64 stamp = std::max(now, after + step);
#ifndef _WIN32
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = stamp / 1000;
        times[1].tv_nsec = (stamp % 1000) * 1000000;
        if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
            return modifiedMs(path);
#else
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite)
            || !file.setFileTime(QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC),
                                 QFileDevice::FileModificationTime))
            return modifiedMs(path);
#endif
        const qint64 got = modifiedMs(path);
        if (got > after)
            return got;
    }
    return modifiedMs(path);
}

// Writers of one folder's stores take turns, in this process and in any other: a lock on
// the folder itself, which leaves no file behind and goes with a killed writer.
class FolderLock
{
public:
    explicit FolderLock(const QString& folder)
    {
#ifndef _WIN32
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A file system without locks still gets its checked write, unserialised.
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
#else
        m_lock = std::make_unique<QLockFile>(folder + QStringLiteral("/settings.lock"));
        m_lock->lock();
#endif
    }
    ~FolderLock()
    {
#ifndef _WIN32
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
#ifndef _WIN32
    int m_fd = -1;
#else
    std::unique_ptr<QLockFile> m_lock;
#endif
};

}

QVector<int> KDurableSettings::unmet(const QVector<Change>& changes, const Values& disk)
{
    QVector<int> missing;
    for (int i = 0; i < changes.size(); ++i) {
        const Change& change = changes.at(i);
        if (!change.removal) {
            const auto found = disk.constFind(change.key);
            if (found == disk.constEnd() || !sameStored(found.value(), change.value))
                missing.append(i);
            continue;
        }
        // A key below a removed group may be set again afterwards.
        for (auto it = disk.cbegin(); it != disk.cend(); ++it) {
            if (!covers(change.key, it.key()))
                continue;
            const bool setLater = std::any_of(changes.cbegin() + i + 1, changes.cend(),
                                              [&](const Change& later) {
                                                  return !later.removal
                                                      && later.key.compare(it.key(), kKeyCase) == 0;
                                              });
            if (!setLater) {
                missing.append(i);
                break;
            }
        }
    }
    return missing;
}

KDurableSettings::KDurableSettings(const QString& fileName, QObject* parent)
    : QSettings(fileName, QSettings::IniFormat, parent)
{
}

KDurableSettings::~KDurableSettings()
{
    sync();
}

QString KDurableSettings::fullKey(const QString& key) const
{
    return normalKey(group() + QLatin1Char('/') + key);
}

void KDurableSettings::record(const Change& change)
{
    // What a later change replaces needs no check of its own.
    m_changes.erase(std::remove_if(m_changes.begin(), m_changes.end(),
                                   [&](const Change& earlier) {
                                       return change.removal ? covers(change.key, earlier.key)
                                                             : earlier.key.compare(change.key, kKeyCase) == 0;
                                   }),
                    m_changes.end());
    m_changes.append(change);
}

void KDurableSettings::setValue(const QString& key, const QVariant& value)
{
    // A value this store already shows is not written again; the write checks it on disk.
    const bool shown = QSettings::contains(key) && sameStored(QSettings::value(key), value);
    record(Change{fullKey(key), value, false});
    if (!shown) {
        QSettings::setValue(key, value);
        m_handedOn = true;
    }
}

void KDurableSettings::remove(const QString& key)
{
    beginGroup(key);
    const bool hasChildren = !QSettings::allKeys().isEmpty();
    endGroup();
    const bool shown = hasChildren || QSettings::contains(key);
    record(Change{fullKey(key), QVariant(), true});
    if (shown) {
        QSettings::remove(key);
        m_handedOn = true;
    }
}

bool KDurableSettings::event(QEvent* event)
{
    // The store's own delayed write goes through the same check.
    if (event->type() == QEvent::UpdateRequest) {
        sync();
        return true;
    }
    return QSettings::event(event);
}

void KDurableSettings::sync()
{
    if (m_changes.isEmpty()) {
        QSettings::sync();
        return;
    }
    const QVector<Change> changes = std::move(m_changes);
    m_changes.clear();
    const bool handedOn = std::exchange(m_handedOn, false);
    const QString path = fileName();
    // Made here as QSettings would make it, so that the lock has its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    bool whole = true;
    {
        const FolderLock lock(QFileInfo(path).absolutePath());
        removeLeftovers(path);
        const QString earlier = ownName(path, kEarlier);
        const bool kept = secondName(path, earlier);
        Values before;
        const bool beforeRead = kept && readFromDisk(earlier, &before);
        qint64 stamp = modifiedMs(path);

        // A new time first: whatever wrote the file last, QSettings reads it again before it
        // merges the changes in, and so keeps what others wrote meanwhile.
        const auto write = [&](QSettings& settings, const QVector<Change>& what) {
            if (stamp >= 0)
                stamp = stampAfter(path, stamp);
            for (const Change& change : what) {
                if (change.removal)
                    settings.remove(change.key);
                else
                    settings.setValue(change.key, change.value);
            }
            settings.sync();
            if (QFileInfo::exists(path))
                stamp = stampAfter(path, stamp);
            return settings.status() == QSettings::NoError;
        };
        if (handedOn)
            whole = write(*this, {});
        whole = whole && QSettings::status() == QSettings::NoError;

        // What the disk must hold: every change, and every key that was there and that no
        // change removed. A change that another writer's merge took back is made again.
        Values written;
        bool readable = readFromDisk(path, &written);
        QVector<int> missing = readable ? unmet(changes, written) : QVector<int>();
        if (whole && !missing.isEmpty()) {
            QVector<Change> again;
            for (const int index : qAsConst(missing))
                again.append(changes.at(index));
            QSettings settings(path, QSettings::IniFormat);
            whole = write(settings, again);
            readable = readFromDisk(path, &written);
            missing = readable ? unmet(changes, written) : QVector<int>();
        }
        if (!readable) {
            // No second name to read it under (no room for a copy): the size at least.
            whole = whole && QFileInfo(path).size() > 0;
        } else {
            whole = whole && missing.isEmpty();
            for (auto it = before.cbegin(); whole && beforeRead && it != before.cend(); ++it) {
                const bool removed = std::any_of(changes.cbegin(), changes.cend(), [&](const Change& change) {
                    return change.removal && covers(change.key, it.key());
                });
                whole = removed || written.contains(it.key());
            }
        }
        if (!whole && kept) {
#ifndef _WIN32
            // Where the write never replaced the file, both names are one file and the rename
            // does nothing: the second name goes all the same.
            std::rename(QFile::encodeName(earlier).constData(), QFile::encodeName(path).constData());
#else
            QFile::remove(path);
            QFile::rename(earlier, path);
#endif
            // The failed version had its own time: the file put back gets a later one.
            stampAfter(path, std::max(stamp, modifiedMs(path)));
        }
        QFile::remove(earlier);
    }
    m_failed = !whole;
    // The store reads the file as it now is.
    QSettings::sync();
}

QSettings::Status KDurableSettings::status() const
{
    return m_failed ? QSettings::AccessError : QSettings::status();
}
