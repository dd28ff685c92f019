#include "savrixhelper.h"

#include "kprofile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include "kdurablesettings.h"

namespace {
const char* const kEnabled = "Backup/Enabled";
const char* const kMode = "Backup/Mode";
const char* const kInterval = "Backup/Interval";
const char* const kPath = "Backup/Path";

constexpr bool kDefaultEnabled = true;
constexpr int kDefaultMode = SavrixHelper::Smart;
constexpr int kDefaultInterval = 10;
// A week: the settings page offers hours and minutes, nothing longer makes sense.
constexpr int kMaxInterval = 7 * 24 * 60;

KDurableSettings store()
{
    return KDurableSettings(orbalis::profilePath(QStringLiteral("backup.ini")));
}

int storedInt(const char* key, int fallback, int low, int high)
{
    bool ok = false;
    const int value = store().value(QLatin1String(key)).toString().trimmed().toInt(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}
}

bool SavrixHelper::enableBackup()
{
    const QString value = store().value(QLatin1String(kEnabled)).toString().trimmed().toLower();
    if (value == QLatin1String("true") || value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("false") || value == QLatin1String("0"))
        return false;
    return kDefaultEnabled;
}

void SavrixHelper::setEnableBackup(bool enable)
{
    KDurableSettings settings = store();
    settings.setValue(QLatin1String(kEnabled), enable);
}

int SavrixHelper::getBackupMode()
{
    return storedInt(kMode, kDefaultMode, Smart, Increment);
}

void SavrixHelper::setBackupMode(BackupMode mode)
{
    KDurableSettings settings = store();
    settings.setValue(QLatin1String(kMode), int(mode));
}

int SavrixHelper::timeBackupInterval()
{
    return storedInt(kInterval, kDefaultInterval, 1, kMaxInterval);
}

void SavrixHelper::setTimeBackupInterval(int minutes)
{
    KDurableSettings settings = store();
    settings.setValue(QLatin1String(kInterval), minutes);
}

QString SavrixHelper::backupPath()
{
    const QString path = store().value(QLatin1String(kPath)).toString();
    return path.trimmed().isEmpty() ? defaultBackupPath() : path;
}

void SavrixHelper::setBackupPath(const QString& path)
{
    KDurableSettings settings = store();
    if (path.trimmed().isEmpty())
        settings.remove(QLatin1String(kPath));
    else
        settings.setValue(QLatin1String(kPath), path);
}

QString SavrixHelper::defaultBackupPath()
{
    return orbalis::profilePath(QStringLiteral("backup"));
}

SavrixMgr* SavrixMgr::instance()
{
    // Lives until process exit, like the suite's own object.
    static SavrixMgr* mgr = new SavrixMgr;
    return mgr;
}

SavrixMgr::SavrixMgr(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("SavrixMgr"));
}

KDataRecoverMgr::KDataRecoverMgr(QObject* parent) : QObject(parent) {}

bool KDataRecoverMgr::run(const QString& from, const QString& account)
{
    // The stand-in has no recovery tool; the start is recorded where the launcher records its own.
    const QJsonArray line{QStringLiteral("datarecovery"), from, account};
    orbalis::appendJsonLine(QStringLiteral("launch.jsonl"),
                            QJsonDocument(line).toJson(QJsonDocument::Compact));
    return true;
}
