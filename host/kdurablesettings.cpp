#include "kdurablesettings.h"
#include <algorithm>

#include <QEvent>
#include <QFile>
#include <QFileInfo>

#ifndef _WIN32
#include <cstdio>
#include <unistd.h>
#endif

namespace {
// As the INI form reads values back: a bool as "true", a list of one as its string.
bool sameStored(const QVariant& a, const QVariant& b)
{
    return a == b || (a.toStringList() == b.toStringList() && a.toString() == b.toString());
}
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
    return group().isEmpty() ? key : group() + QLatin1Char('/') + key;
}

void KDurableSettings::setValue(const QString& key, const QVariant& value)
{
    if (QSettings::contains(key) && sameStored(QSettings::value(key), value))
        return;
    m_changes.insert(fullKey(key), value);
    QSettings::setValue(key, value);
}

void KDurableSettings::remove(const QString& key)
{
    beginGroup(key);
    const bool hasChildren = !QSettings::allKeys().isEmpty();
    endGroup();
    if (!hasChildren && !QSettings::contains(key))
        return;
    m_changes.insert(fullKey(key), QVariant());
    QSettings::remove(key);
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
    const QHash<QString, QVariant> changes = std::move(m_changes);
    m_changes.clear();
    const QString path = fileName();
    const QString earlier = path + QStringLiteral(".earlier~");
#ifndef _WIN32
    // A second name for the file as it is: costs no room on a full disk.
    ::unlink(QFile::encodeName(earlier).constData());
    const bool kept = QFileInfo::exists(path)
        && ::link(QFile::encodeName(path).constData(), QFile::encodeName(earlier).constData()) == 0;
#else
    QFile::remove(earlier);
    const bool kept = QFileInfo::exists(path) && QFile::copy(path, earlier);
#endif
    QSettings::sync();
    // What reached the disk must hold what was there and what changed: a full disk can
    // leave an empty or cut file behind a write that looked fine.
    bool whole = QSettings::status() == QSettings::NoError;
    // Read from the disk under a name of its own: under its own name the process's cache
    // of the store answers, which holds what was meant to be written.
    const QString check = path + QStringLiteral(".written~");
#ifndef _WIN32
    ::unlink(QFile::encodeName(check).constData());
    const bool readable = ::link(QFile::encodeName(path).constData(), QFile::encodeName(check).constData()) == 0;
#else
    QFile::remove(check);
    const bool readable = QFile::copy(path, check);
#endif
    const QSettings written(check, QSettings::IniFormat);
    if (!readable)
        whole = whole && QFileInfo(path).size() > 0;
    if (whole && kept && readable) {
        const QSettings before(earlier, QSettings::IniFormat);
        const QStringList keys = before.allKeys();
        for (const QString& key : keys) {
            const bool dropped = std::any_of(changes.keyBegin(), changes.keyEnd(), [&](const QString& changed) {
                return !changes.value(changed).isValid() && (key == changed || key.startsWith(changed + QLatin1Char('/')));
            });
            if (!dropped && !changes.contains(key) && !written.contains(key)) {
                whole = false;
                break;
            }
        }
    }
    for (auto it = changes.cbegin(); whole && readable && it != changes.cend(); ++it)
        whole = it.value().isValid() ? sameStored(written.value(it.key()), it.value()) : !written.contains(it.key());
    QFile::remove(check);
    m_failed = !whole;
    if (!whole && kept) {
#ifndef _WIN32
        // Where the write never replaced the file, both names are one file and the rename
        // does nothing: the second name goes all the same.
        std::rename(QFile::encodeName(earlier).constData(), QFile::encodeName(path).constData());
        ::unlink(QFile::encodeName(earlier).constData());
#else
        QFile::remove(path);
        QFile::rename(earlier, path);
#endif
    } else if (kept) {
        QFile::remove(earlier);
    }
    // The store reads the file as it now is.
    QSettings::sync();
}

QSettings::Status KDurableSettings::status() const
{
    return m_failed ? QSettings::AccessError : QSettings::status();
}
