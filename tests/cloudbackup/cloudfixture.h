#pragma once

// What the cloud tests share: a scripted, signed-in cloud service, the stored settings and
// the usage events, and a way to run one poll of the upload view without its 1 s timer.

#include "cloudbackup/kuploadingwidget.h"
#include "host/kcoreapplication.h"
#include "host/standin/kdcinfoseams.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/kdcinfo.h"
#include "host/standin/kscriptedcloudservice.h"
#include "host/ksettings.h"
#include "shell/savrixmanagerinstance.h"
#include "tests/common/savrixtestmain.h"

#include <QStyle>
#include <QTimer>
#include <QtTest>

#include <memory>

class CloudFixture
{
public:
    CloudFixture()
    {
        profile.reset(new SavrixTestProfile);
        cloud.reset(new KScriptedCloudService);
        cloud->setSignedIn(true, QStringLiteral("alice"));
        orbalis::standin::setCloudService(orbalis::standin::coreApp(), cloud.get());
        orbalis::standin::clearEvents(KCoreApplication::getDcInfo());
    }
    ~CloudFixture()
    {
        orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
        cloud.reset();
        profile.reset();
    }

    static int storedCount()
    {
        KPluginsSettings settings;
        return settings.value(QStringLiteral("savrix/cloudbackupfilecount"), 0).toInt();
    }

    // The usage events of that name (without the add-on's prefix), oldest first.
    static QList<QHash<QString, QString>> events(const QString& name)
    {
        QList<QHash<QString, QString>> found;
        const QString full = QStringLiteral("vas_backupcenter_") + name;
        const QList<orbalis::standin::DcEvent> all = orbalis::standin::events(KCoreApplication::getDcInfo());
        for (const orbalis::standin::DcEvent& event : all) {
            if (event.name == full)
                found.append(event.fields);
        }
        return found;
    }

    static VECUPLOADCLOUDFILEINFO request(const QStringList& files, const QString& folder = QStringLiteral("Backup Center/2026-12-23"))
    {
        UploadCloudFileInfo record;
        record.path = folder;
        record.fileList = files;
        return {record};
    }

    // One tick of the view's poll timer, answered with states; waits for the answer. The
    // view's own timer is stopped first: its ticks would send polls of their own between
    // the test's, as soon as the machine is slow enough for an answer to meet one.
    bool poll(KUploadingWidget* view, const QMap<QString, QString>& states, bool ok = true)
    {
        auto* timer = view->findChild<QTimer*>(QStringLiteral("uploadPollTimer"));
        if (!timer)
            return false;
        timer->stop();
        cloud->setResponse(QStringLiteral("getBatchUploadFileListState"), ok, states);
        const int before = cloud->callCount(QStringLiteral("getBatchUploadFileListState"));
        QMetaObject::invokeMethod(view, "onUpdateUploadFilesStatus");
        if (cloud->callCount(QStringLiteral("getBatchUploadFileListState")) != before + 1)
            return false;
        // However late the reply mode makes the answer: waited for, never timed.
        return QTest::qWaitFor([view] { return !view->isPollOutstanding(); }, 10000);
    }

    std::unique_ptr<SavrixTestProfile> profile;
    std::unique_ptr<KScriptedCloudService> cloud;
};
