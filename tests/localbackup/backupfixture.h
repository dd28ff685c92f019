#pragma once

// A backup folder holding backups with chosen names and days, the catalogue of a fresh
// manager instance scanning it, and a launcher that records what it is asked to open.

#include "host/kcoreapplication.h"
#include "host/standin/kdcinfoseams.h"
#include "host/standin/vornseams.h"
#include "host/kdcinfo.h"
#include "host/ksettings.h"
#include "host/savrixhelper.h"
#include "host/vorn.h"
#include "localbackup/kbackupfileinfomanager.h"
#include "localbackup/kbackupfileinfowidget.h"
#include "localbackup/kbackuptreeitemwidget.h"
#include "localbackup/kremovebkfilesworker.h"
#include "shell/kbackupoptionmgr.h"
#include "shell/savrixmanagerinstance.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

class BackupFixture
{
public:
    BackupFixture()
    {
        SavrixHelper::setBackupPath(backupDir.path());
        setSaveCycle(30);
        KPluginsSettings settings;
        settings.remove(QStringLiteral("savrix/lastclosetipdate"));
        orbalis::standin::clearEvents(KCoreApplication::getDcInfo());
        writeLauncher();
    }

    ~BackupFixture()
    {
        SavrixManagerInstance::destroyInstance();
        SavrixHelper::setBackupPath(QString());
        orbalis::standin::setCompactLaunchExePath(QString());
        KBackupTreeItemWidget::setRemoveHook({});
        KRemoveBkFilesWorker::setRemoveHook({});
    }

    BackupFixture(const BackupFixture&) = delete;
    BackupFixture& operator=(const BackupFixture&) = delete;

    QString folder() const { return backupDir.path(); }

    // Writes one backup of document base.docExt made daysAgo days before today at time;
    // ext is the backup's own format (ovix, grix or pptx).
    QString add(const QString& base, const QString& docExt, int daysAgo, const QTime& time,
                const QString& ext = QStringLiteral("ovix"))
    {
        const QDateTime when(QDate::currentDate().addDays(-daysAgo), time);
        const QString id = QString::fromLatin1(
            QCryptographicHash::hash((base + QLatin1Char('.') + docExt).toUtf8(),
                                     QCryptographicHash::Md5)
                .toHex());
        const QString path = backupDir.filePath(
            QStringLiteral("%1.%2.%3.%4.%5")
                .arg(base, docExt, id, when.toString(QStringLiteral("yyyyMMddhhmmsszzz")), ext));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write("backup");
        return path;
    }

    static KBackupFileInfoManager* catalogue()
    {
        return SavrixManagerInstance::instance()->fileInfoManager();
    }

    // Scans the folder again, as an opening of the window does.
    static void rescan() { catalogue()->reloadBackupFiles(); }

    // A list of the catalogue's entries as they are on disk, shown at its usual size with
    // the keyboard in it; null if the window never showed.
    static std::unique_ptr<KBackupFileInfoWidget> shownList()
    {
        rescan();
        auto list = std::make_unique<KBackupFileInfoWidget>();
        list->resize(720, 380);
        list->show();
        if (!QTest::qWaitForWindowExposed(list.get()))
            return nullptr;
        QVector<KBakcupFileInfoStorage> shown = entries();
        list->onFilterBackupFiles(shown);
        list->treeWidget()->setFocus(Qt::TabFocusReason);
        return list;
    }

    static QVector<KBakcupFileInfoStorage> entries()
    {
        return catalogue()->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
    }

    // Makes removals of the named backup files fail, on the GUI thread and in the worker,
    // as a file held open by an editor would.
    static void keepInUse(const QStringList& paths)
    {
        const QSet<QString> held(paths.begin(), paths.end());
        auto hook = [held](const QString& path) { return !held.contains(QFileInfo(path).absoluteFilePath()); };
        KBackupTreeItemWidget::setRemoveHook(hook);
        KRemoveBkFilesWorker::setRemoveHook(hook);
    }

    static QList<orbalis::standin::DcEvent> events(const QString& name)
    {
        QList<orbalis::standin::DcEvent> found;
        const auto eventList = orbalis::standin::events(KCoreApplication::getDcInfo());
        for (const orbalis::standin::DcEvent& event : eventList) {
            if (event.name == QLatin1String("vas_backupcenter_") + name)
                found.append(event);
        }
        return found;
    }

    // Argument lists the launcher was started with, one per start, in no set order.
    QList<QStringList> launches() const
    {
        QList<QStringList> found;
        const QDir dir(launchDir);
        const auto nameList = dir.entryList({QStringLiteral("launch-*")}, QDir::Files);
        for (const QString& name : nameList) {
            if (name.endsWith(QLatin1String(".tmp")))
                continue;
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QStringList args = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            if (!args.isEmpty() && args.constLast().isEmpty())
                args.removeLast();
            if (args.isEmpty() || args.constLast() != QLatin1String("end"))
                continue;
            args.removeLast();
            found.append(args);
        }
        return found;
    }

private:
    void writeLauncher()
    {
        launchDir = toolDir.path();
        const QString script = toolDir.filePath(QStringLiteral("launcher.sh"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the launcher");
        // One file per start, its arguments one a line; "end" marks it complete.
        file.write("#!/bin/sh\nout=\"" + launchDir.toUtf8()
                   + "/launch-$$\"\nprintf '%s\\n' \"$@\" end > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        orbalis::standin::setCompactLaunchExePath(script);
    }

    QTemporaryDir backupDir;
    QTemporaryDir toolDir;
    QString launchDir;
};
