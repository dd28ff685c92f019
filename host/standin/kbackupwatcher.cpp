#include "kbackupwatcher.h"

#include "kbackupfilename.h"
#include "kdurablefile_p.h"
#include "savrixhelper.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>

namespace {

const char* const kWritingSuffix = ".writing";
const char* const kStampFormat = "yyyyMMddhhmmsszzz";
// Enough names to step past any run of taken ones that is no attack.
constexpr int kNameTries = 1000;

// The stamp of a backup name in its 17-digit form, empty for no backup name.
QString stampOf(const QString& name)
{
    const int msec = KBackupFileName::stampMilliseconds(name);
    if (msec < 0)
        return QString();
    const QStringList parts = name.split(QLatin1Char('.'));
    return parts.at(parts.size() - 2).left(14) + QStringLiteral("%1").arg(msec, 3, 10, QLatin1Char('0'));
}

QString idOf(const QString& name)
{
    const QStringList parts = name.split(QLatin1Char('.'));
    return parts.at(parts.size() - 3);
}

QString withStamp(const QString& name, const QString& stamp)
{
    QStringList parts = name.split(QLatin1Char('.'));
    parts[parts.size() - 2] = stamp;
    return parts.join(QLatin1Char('.'));
}

// One millisecond later on the wall clock the stamps are read by: no zone, so no daylight
// saving in between.
QString nextStamp(const QString& stamp)
{
    const auto number = [&stamp](int from, int length) { return stamp.midRef(from, length).toInt(); };
    const QDateTime wall(QDate(number(0, 4), number(4, 2), number(6, 2)),
                         QTime(number(8, 2), number(10, 2), number(12, 2), number(14, 3)), Qt::UTC);
    return wall.addMSecs(1).toString(QLatin1String(kStampFormat));
}

bool isWatchedDocument(const QString& name)
{
    // Hidden files and the editors' lock files ("~$name") are no documents; backup
    // copies in the folder are not backed up again.
    if (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1String("~$"))
        || KBackupFileName::isBackupFileName(name))
        return false;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && !KBackupFileName::backupFormatFor(name.mid(dot + 1)).isEmpty();
}

// Removes the hidden copies a killed run left in folder; the names they were for.
QStringList removeInterruptedCopies(const QString& folder)
{
    QStringList names;
    QStringList originals;
    if (orbalis::durable::listFiles(folder, &names) != 0)
        return originals;
    for (const QString& name : qAsConst(names)) {
        QString original;
        if (orbalis::durable::isTemporaryName(name, QLatin1String(kWritingSuffix), KBackupFileName::isBackupFileName, &original)
            && orbalis::durable::removeFile(folder + QLatin1Char('/') + name) == 0)
            originals.append(original);
    }
    return originals;
}

}

KBackupWatcher::KBackupWatcher(const QString& documentFolder, QObject* parent)
    : QObject(parent)
    , m_folder(QDir::cleanPath(QDir(documentFolder).absolutePath()))
    , m_backupFolder(SavrixHelper::backupPath())
    , m_enabled(SavrixHelper::enableBackup())
    , m_mode(SavrixHelper::getBackupMode())
    , m_interval(SavrixHelper::timeBackupInterval())
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    SavrixMgr* host = SavrixMgr::instance();
    connect(host, &SavrixMgr::backupSwitchStateChanged, this, [this](bool enable) {
        m_enabled = enable;
        if (!enable) {
            for (Document& document : m_documents)
                document.pending = false;
        }
    });
    connect(host, &SavrixMgr::backupModeChange, this, [this](int mode, int minutes) {
        if (mode < SavrixHelper::Smart || mode > SavrixHelper::Increment)
            return;
        m_mode = mode;
        if (mode == SavrixHelper::Timed && minutes > 0)
            m_interval = minutes;
    });
    connect(host, &SavrixMgr::backupDirChange, this, [this](const QString& path) {
        if (path.trimmed().isEmpty() || path == m_backupFolder)
            return;
        m_backupFolder = path;
        // A killed run may have been copying into this folder too.
        m_sweepBackupFolder = true;
    });
}

KBackupWatcher::~KBackupWatcher() = default;

void KBackupWatcher::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void KBackupWatcher::start(int pollMs)
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &KBackupWatcher::check);
    }
    m_timer->start(pollMs);
    check();
}

qint64 KBackupWatcher::gapMs() const
{
    return m_mode == SavrixHelper::Timed ? qint64(qMax(1, m_interval)) * 60 * 1000 : kSaveGapMs;
}

void KBackupWatcher::check()
{
    const QDateTime now = m_clock();
    QStringList names;
    if (orbalis::durable::listFiles(m_folder, &names) != 0)
        names.clear();
    // Copies cut short by a kill of an earlier run: they go, and their documents are
    // backed up again, since the save they were for was never backed up.
    QStringList interrupted;
    if (!m_primed || m_sweepBackupFolder)
        interrupted = removeInterruptedCopies(m_backupFolder);
    m_sweepBackupFolder = false;
    const auto cutShort = [&interrupted](const QString& prefix) {
        return std::any_of(interrupted.cbegin(), interrupted.cend(), [&prefix](const QString& original) {
            return original.startsWith(prefix) || (!original.isEmpty() && prefix.startsWith(original));
        });
    };
    QHash<QString, Document> seen;
    for (const QString& name : qAsConst(names)) {
        if (!isWatchedDocument(name))
            continue;
        const QString path = m_folder + QLatin1Char('/') + name;
        // By the name's own bytes: a name that is no valid text is a document too.
        orbalis::durable::Identity info;
        if (orbalis::durable::identityOf(path, &info, true) != 0)
            continue;
        Document document = m_documents.value(path);
        const auto prefix = [&name, &path] {
            return name + QLatin1Char('.') + KBackupFileName::documentId(path) + QLatin1Char('.');
        };
        if (document.size != info.size || document.modifiedNs != info.modifiedNs) {
            const bool known = document.size >= 0;
            document.size = info.size;
            document.modifiedNs = info.modifiedNs;
            document.changedAt = now;
            // What was there before the first look is not a save, unless its copy was cut short.
            document.pending = m_enabled && (m_primed || known || cutShort(prefix()));
        } else if (!interrupted.isEmpty() && !document.lastCopy.isValid() && cutShort(prefix())) {
            // Cut short in the folder moved to: that save has no copy yet.
            document.pending = m_enabled;
        }
        seen.insert(path, document);
    }
    m_documents = seen;
    m_primed = true;

    if (!m_enabled)
        return;
    for (auto it = m_documents.begin(); it != m_documents.end(); ++it) {
        Document& document = it.value();
        if (!document.pending)
            continue;
        // A clock set back: the wait starts again from now, not from a moment still to come.
        if (now < document.changedAt)
            document.changedAt = now;
        if (document.changedAt.msecsTo(now) < kSettleMs)
            continue;
        // A clock set back counts as the gap having passed.
        const qint64 sinceCopy = document.lastCopy.isValid() ? document.lastCopy.msecsTo(now) : -1;
        if (sinceCopy >= 0 && sinceCopy < gapMs())
            continue;
        writeCopy(it.key(), &document, now);
    }
}

QString KBackupWatcher::lastStamp(const QString& folder, const QString& id)
{
    if (m_stampsFolder != folder) {
        m_stampsFolder = folder;
        QStringList names;
        orbalis::durable::listFiles(folder, &names);
        for (const QString& name : qAsConst(names)) {
            const QString stamp = stampOf(name);
            if (stamp.isEmpty())
                continue;
            QString& newest = m_lastStamps[idOf(name)];
            if (stamp > newest)
                newest = stamp;
        }
    }
    return m_lastStamps.value(id);
}

void KBackupWatcher::writeCopy(const QString& path, Document* document, const QDateTime& now)
{
    using namespace orbalis::durable;
    document->lastCopy = now;
    const QString folder = QDir::cleanPath(m_backupFolder);
    if (!QDir().mkpath(folder)) {
        emit backupFailed(path, QStringLiteral("cannot create the backup folder %1").arg(folder));
        return;
    }
    const QString first = KBackupFileName::backupFileName(path, now);
    if (first.isEmpty()) {
        emit backupFailed(path, QStringLiteral("the clock gives no time"));
        return;
    }
    const QString id = idOf(first);
    // Never before the document's newest copy: a clock that ran behind, or an hour that
    // daylight saving repeats, would list the newest copy under an older one or outside
    // the days shown.
    const QString last = lastStamp(folder, id);
    QString name = last.isEmpty() || stampOf(first) > last ? first : withStamp(first, nextStamp(last));
    // The next moment whose name, hidden copy and 14-digit twin are all free: anything
    // there (a link too) is someone else's.
    const auto taken = [&folder](const QString& candidate) {
        const QString stamp = stampOf(candidate);
        return exists(folder + QLatin1Char('/') + candidate)
            || exists(folder + QLatin1Char('/') + temporaryName(candidate, QLatin1String(kWritingSuffix)))
            || (stamp.endsWith(QLatin1String("000"))
                && exists(folder + QLatin1Char('/') + withStamp(candidate, stamp.left(14))));
    };
    for (int tries = 1; taken(name); ++tries) {
        if (tries == kNameTries) {
            emit backupFailed(path, errorText(EEXIST));
            return;
        }
        name = withStamp(name, nextStamp(stampOf(name)));
    }
    const QString target = folder + QLatin1Char('/') + name;
    const QString temporary = folder + QLatin1Char('/') + temporaryName(name, QLatin1String(kWritingSuffix));
    // A document deleted or renamed under the copy was read whole all the same.
    int error = copyFlushed(path, temporary, nullptr, nullptr, SourceCheck::DataChange);
    if (!error) {
        error = renameNoReplace(temporary, target);
        if (error)
            removeFile(temporary);
    }
    // Until its name is on the disk too, a power cut can still take the copy.
    if (!error) {
        error = syncFolder(folder);
        if (error) {
            removeFile(target);
            syncFolder(folder);
        }
    }
    if (error) {
        // A name too long for the backup folder stays so: said once for each save.
        if (error == ENAMETOOLONG)
            document->pending = false;
        emit backupFailed(path, errorText(error));
        return;
    }
    m_lastStamps[id] = stampOf(name);
    document->pending = false;
    emit backupWritten(path, target);
}
