#include "kbackupoptionmgr.h"

#include "host/ksettings.h"
#include "host/savrixhelper.h"
#include "platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
const QString kGroup = QStringLiteral("Backup");
const QString kHistoryKey = QStringLiteral("AutoRecoverFilePathHis");
const QString kOldHistoryKey = QStringLiteral("OldAutoRecoverFilePath");

// Earlier backup folders, oldest first; the older comma-separated form when the list is absent.
QStringList readFolderHistory()
{
    KCommonSettings settings;
    settings.beginGroup(kGroup);
    // Tests for the key, not for content, so a stored list that is empty still counts and the
    // older form is not read again.
    if (settings.contains(kHistoryKey))
        return settings.value(kHistoryKey).toStringList();
    return settings.value(kOldHistoryKey).toString().split(QLatin1Char(','));
}

// Folders compare as the platform's paths do: ignoring case on Windows only, since
// "/media/usb" and "/media/Usb" are two folders elsewhere.
bool containsFolder(const QStringList& list, const QString& value)
{
    return list.contains(value, savrix::platform::pathCase());
}
}

KBackupOptionMgr::KBackupOptionMgr(QObject* parent) : QObject(parent)
{
    mode = SavrixHelper::getBackupMode();
    m_interval = SavrixHelper::timeBackupInterval();
    enabled = SavrixHelper::enableBackup();

    QStringList dirs{SavrixHelper::backupPath()};
    const auto dirList = readFolderHistory();
    for (const QString& dir : dirList) {
        if (!dir.isEmpty() && QFileInfo(dir).isDir() && !containsFolder(dirs, dir))
            dirs.append(dir);
    }
    m_backupDirs = dirs;

    SavrixMgr* host = SavrixMgr::instance();
    connect(this, &KBackupOptionMgr::backupSwitchStateChanged, host,
            &SavrixMgr::backupSwitchStateChanged);
    connect(this, &KBackupOptionMgr::backupModeChange, host, &SavrixMgr::backupModeChange);
    connect(this, &KBackupOptionMgr::backupDirChange, host, &SavrixMgr::backupDirChange);
    connect(host, &SavrixMgr::notifyChangeBackupSettings, this,
            &KBackupOptionMgr::onNotifyChangeBackupSettings);
}

KBackupOptionMgr::~KBackupOptionMgr()
{
    SavrixHelper::setBackupMode(SavrixHelper::BackupMode(mode));
    SavrixHelper::setTimeBackupInterval(m_interval);
}

QStringList KBackupOptionMgr::foldersWaitingToMove()
{
    QStringList waiting;
    {
        KCommonSettings settings;
        if (settings.value(QStringLiteral("Backup/MoveBackupFlag")).toString().trimmed() != QLatin1String("-1"))
            return waiting;
    }
    const QString current = QFileInfo(SavrixHelper::backupPath()).canonicalFilePath();
    const auto dirList = readFolderHistory();
    for (const QString& dir : dirList) {
        const QFileInfo info(dir.trimmed());
        if (dir.trimmed().isEmpty() || !info.isDir() || info.canonicalFilePath() == current
            || containsFolder(waiting, info.absoluteFilePath()))
            continue;
        waiting.append(info.absoluteFilePath());
    }
    return waiting;
}

QStringList KBackupOptionMgr::backupDirs() const
{
    // The copy is made under the lock, so a caller can go through it while setBackupDir() appends
    // to the list.
    QMutexLocker locker(&dirsMutex);
    return m_backupDirs;
}

void KBackupOptionMgr::setBackupEnabled(bool enable)
{
    // An unchanged value is neither stored nor announced.
    if (enable == enabled)
        return;
    enabled = enable;
    SavrixHelper::setEnableBackup(enable);
    emit backupSwitchStateChanged(enable);
}

void KBackupOptionMgr::writeThrough()
{
    // The suite itself reads the mode at once; in other hosts it is written at exit.
    if (QCoreApplication::applicationName().compare(QLatin1String("ovixoffice"),
                                                    Qt::CaseInsensitive) != 0)
        return;
    SavrixHelper::setBackupMode(SavrixHelper::BackupMode(mode));
    SavrixHelper::setTimeBackupInterval(m_interval);
}

void KBackupOptionMgr::setSmartMode()
{
    // The 0 stands where timed mode passes its minutes. m_interval is left alone, so the last
    // chosen interval is kept for a later return to timed mode.
    emit backupModeChange(SavrixHelper::Smart, 0);
    mode = SavrixHelper::Smart;
    writeThrough();
}

void KBackupOptionMgr::setIncrementMode(bool increment)
{
    // Switching increment off falls back to smart mode, whichever mode was set before.
    mode = increment ? SavrixHelper::Increment : SavrixHelper::Smart;
    emit backupModeChange(mode, 0);
    writeThrough();
}

void KBackupOptionMgr::setTimedMode(int minutes)
{
    emit backupModeChange(SavrixHelper::Timed, minutes);
    mode = SavrixHelper::Timed;
    m_interval = minutes;
    writeThrough();
}

void KBackupOptionMgr::setBackupDir(const QString& path)
{
    const QString old = SavrixHelper::backupPath();
    if (old.compare(path, savrix::platform::pathCase()) == 0)
        return;

    QStringList history = readFolderHistory();
    if (!containsFolder(history, old))
        history.append(old);
    if (containsFolder(history, path))
        history.removeAll(path);
    history.erase(std::remove_if(history.begin(), history.end(),
                                 [](const QString& dir) {
                                     return dir.isEmpty() || dir.contains(QChar(0));
                                 }),
                  history.end());
    // The old folder and the pending move are stored before the new folder: a crash in
    // between leaves the old folder in use (and nothing to move), never a new folder that
    // knows nothing of the backups in the old one.
    if (!history.isEmpty()) {
        KCommonSettings settings;
        settings.beginGroup(kGroup);
        settings.setValue(kHistoryKey, history);
        // The suite moves the old folders' backups at its next start.
        settings.setValue(QStringLiteral("MoveBackupFlag"), QStringLiteral("-1"));
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return;
    }
    SavrixHelper::setBackupPath(path);
    {
        QMutexLocker locker(&dirsMutex);
        if (!containsFolder(m_backupDirs, path))
            m_backupDirs.append(path);
    }
    emit backupDirChange(path);
}

void KBackupOptionMgr::onNotifyChangeBackupSettings(const QVariantMap& settings)
{
    // A notice without this key concerns other settings and changes nothing here.
    const auto it = settings.constFind(QStringLiteral("BackupSwitch"));
    if (it == settings.constEnd())
        return;
    // Only the copy in memory is updated; unlike setBackupEnabled(), this does not write the
    // setting.
    enabled = it.value().toBool();
    emit notifyBackupSwitchStateChanged(enabled);
}

int saveCycle()
{
    KPluginsSettings settings;
    settings.beginGroup(QStringLiteral("savrix"));
    bool ok = false;
    const int days = settings.value(QStringLiteral("savecycle"), 30).toInt(&ok);
    // Reduces any stored value to the two choices: 45 gives 90, while 30, 7 or text that is not a
    // number gives 30.
    return ok && days > 30 ? 90 : 30;
}

void setSaveCycle(int days)
{
    KPluginsSettings settings;
    settings.beginGroup(QStringLiteral("savrix"));
    // Stored as given; the reduction to 30 or 90 happens when saveCycle() reads it.
    settings.setValue(QStringLiteral("savecycle"), days);
}
