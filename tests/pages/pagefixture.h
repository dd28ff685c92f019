#pragma once

// A fresh profile that says plainly it is not in independent mode, a scripted cloud
// service, two or three temporary folders as the fixed drives, and the usage events
// posted since, for the tests of the home and settings pages.

#include "host/kcoreapplication.h"
#include "host/standin/kdcinfoseams.h"
#include "host/standin/vornseams.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/kdcinfo.h"
#include "host/standin/kscriptedcloudservice.h"
#include "host/savrixhelper.h"
#include "host/vorn.h"
#include "shell/kbackupoptionmgr.h"
#include "shell/platform.h"
#include "shell/savrixmanagerinstance.h"
#include "tests/common/savrixtestmain.h"

#include <QDir>
#include <QtTest>

class PageFixture
{
public:
    explicit PageFixture(bool independent = false)
    {
        orbalis::standin::setIndependentMode(independent);
        // The first drive holds the profile, so the default backup folder lies on it.
        const QString driveA = profile.path() + QLatin1Char('/');
        QDir().mkpath(drives.filePath(QStringLiteral("b")));
        QDir().mkpath(drives.filePath(QStringLiteral("c")));
        driveRoots = QStringList{driveA, drives.filePath(QStringLiteral("b")) + QLatin1Char('/'),
                                 drives.filePath(QStringLiteral("c")) + QLatin1Char('/')};
        savrix::platform::setFixedDrivesOverride(driveRoots);
        cloud.setAnswerUnscripted(false);
        orbalis::standin::setCloudService(orbalis::standin::coreApp(), &cloud);
        orbalis::standin::clearEvents(KCoreApplication::getDcInfo());
    }

    ~PageFixture()
    {
        SavrixManagerInstance::destroyInstance();
        orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
        savrix::platform::setFixedDrivesOverride(QStringList());
    }

    PageFixture(const PageFixture&) = delete;
    PageFixture& operator=(const PageFixture&) = delete;

    static KBackupOptionMgr* options()
    {
        return SavrixManagerInstance::instance()->backupOptionMgr();
    }

    // Fields of the events of that name (without the add-on's prefix), in order.
    static QList<QHash<QString, QString>> events(const QString& name)
    {
        QList<QHash<QString, QString>> found;
        const auto all = orbalis::standin::events(KCoreApplication::getDcInfo());
        for (const orbalis::standin::DcEvent& event : all) {
            if (event.name == QLatin1String("vas_backupcenter_") + name)
                found.append(event.fields);
        }
        return found;
    }

    // The "switch" events of one setting, as their status values.
    static QStringList switchStatus(const QString& setting)
    {
        QStringList found;
        const auto all = events(QStringLiteral("switch"));
        for (const auto& fields : all) {
            if (fields.value(QStringLiteral("name")) == setting)
                found.append(fields.value(QStringLiteral("status")));
        }
        return found;
    }

    // Before the page exists: the settings it reads at its first show.
    static void store(bool enabled, SavrixHelper::BackupMode mode, int interval, int days)
    {
        SavrixHelper::setEnableBackup(enabled);
        SavrixHelper::setBackupMode(mode);
        SavrixHelper::setTimeBackupInterval(interval);
        setSaveCycle(days);
    }

    SavrixTestProfile profile;
    QTemporaryDir drives;
    QStringList driveRoots;
    KScriptedCloudService cloud;
};
