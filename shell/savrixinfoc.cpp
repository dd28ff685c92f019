/*
 * Gathers usage data into string fields and hands them to the host's collector. postUsageEvent()
 * and reportOpen() go through the reporter owned by the manager instance, whose postEvent() adds
 * the name prefix and the plug-in's version. postRepairClick() goes straight to the collector with
 * a full event name and a version read from the module file. Without a collector, nothing is
 * posted.
 */
#include "savrixinfoc.h"

#include "host/kcoreapplication.h"
#include "host/kdcinfo.h"
#include "host/kpluginmanager.h"
#include "backupcenterpagetype.h"
#include "kbackupoptionmgr.h"
#include "platform.h"
#include "savrixcommon.h"
#include "savrixmanagerinstance.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kPrefix = QStringLiteral("vas_backupcenter_");

QString pluginVersion()
{
    // Asked again on every event until the plug-in answers.
    static QString cached;
    if (cached.isEmpty()) {
        if (KPluginManager* manager = KCoreApplication::getPluginMgr()) {
            if (KPlugin* plugin = manager->getPlugin(QStringLiteral("savrix")))
                cached = plugin->getProp("version").toString();
        }
    }
    return cached;
}
}

SavrixInfoC::SavrixInfoC(QObject* parent) : QObject(parent) {}

void SavrixInfoC::postEvent(const QString& name, QHash<QString, QString>& fields)
{
    KDcInfoC* collector = KCoreApplication::getDcInfo();
    if (!collector)
        return;
    // This writes into the caller's own hash: after the call it holds plugin_version, in place of
    // any value the caller had put there.
    fields.insert(QStringLiteral("plugin_version"), pluginVersion());
    collector->postGeneralEvent(kPrefix + name, fields, 0, 0, DcProbabilityAlways, true);
}

void postUsageEvent(const QString& name, QHash<QString, QString> fields)
{
    if (SavrixInfoC* reporter = SavrixManagerInstance::instance()->infoC())
        reporter->postEvent(name, fields);
}

void postRepairClick(const QString& from, const QString& moduleFile)
{
    // The first call reads the version and later calls reuse it, whatever moduleFile they pass, so
    // callers must name the same file.
    static const QString version = [&moduleFile] {
        const QString dir = QFileInfo(modulePath()).absolutePath();
        return savrix::platform::fileVersion(dir + QDir::separator() + moduleFile);
    }();
    QHash<QString, QString> fields;
    fields.insert(QStringLiteral("from"), from);
    fields.insert(QStringLiteral("role"), userTypeText());
    fields.insert(QStringLiteral("plugin_version"), version);
    if (KDcInfoC* collector = KCoreApplication::getDcInfo())
        collector->postGeneralEvent(QStringLiteral("vas_filerepair_click"), fields, 0, 0,
                                    DcProbabilityAlways, true);
}

void reportOpen(const QVariantMap& params, int pageType)
{
    SavrixManagerInstance* manager = SavrixManagerInstance::instance();
    SavrixInfoC* reporter = manager->infoC();
    if (!reporter)
        return;

    QHash<QString, QString> start;
    start.insert(QStringLiteral("page"), QString::fromLatin1(pageTypeName(pageType)));
    // An open without an "entry" parameter is reported with an empty "from".
    start.insert(QStringLiteral("from"), params.value(QStringLiteral("entry")).toString());
    reporter->postEvent(QStringLiteral("start"), start);

    KBackupOptionMgr* options = manager->backupOptionMgr();
    QHash<QString, QString> mode;
    mode.insert(QStringLiteral("name"), QStringLiteral("backup_mode"));
    // Increment mode is asked first and wins if both answers are true; the timer is what remains
    // when neither is.
    mode.insert(QStringLiteral("status"), options->isIncrementMode() ? QStringLiteral("inc_backup")
                                          : options->isSmartMode()   ? QStringLiteral("smart_backup")
                                                                     : QStringLiteral("timer_backup"));
    mode.insert(QStringLiteral("position"), QStringLiteral("backup_start"));
    reporter->postEvent(QStringLiteral("switch"), mode);

    QHash<QString, QString> cycle;
    cycle.insert(QStringLiteral("name"), QStringLiteral("backup_cycle"));
    // Only a cycle of exactly 30 counts as thirty days; other values are reported as ninety. This
    // event and the one before share the name "switch" and are told apart by their "name" field.
    cycle.insert(QStringLiteral("status"),
                 saveCycle() == 30 ? QStringLiteral("thirtydays") : QStringLiteral("ninetydays"));
    cycle.insert(QStringLiteral("position"), QStringLiteral("backup_start"));
    reporter->postEvent(QStringLiteral("switch"), cycle);
}
