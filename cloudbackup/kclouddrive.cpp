/*
 * Works out the drive's web addresses and answers the "Click into" link in two steps.
 * viewBackupFolder() asks the cloud service for the folder's ids; the reply reaches openFolder()
 * through the receiver's slot, which opens the browser. The KReplySequence passed to both ties a
 * reply to its question.
 */
#include "cloudbackup/kclouddrive.h"

#include "host/kcloudservice.h"
#include "host/ksettings.h"
#include "shell/kreplysequence.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"

#include <QCoreApplication>

#include <QDesktopServices>
#include <QUrl>

namespace {
const char kDefaultDriveUrl[] = "https://drive.savrix.example";
}

namespace kclouddrive {

QString driveUrl()
{
    KPluginsSettings settings;
    settings.beginGroup(QStringLiteral("savrix"));
    QString url = settings.value(QStringLiteral("clouddriveurl")).toString().trimmed();
    if (url.isEmpty())
        url = QString::fromLatin1(kDefaultDriveUrl);
    // Callers append parts that begin with "/", so "host//" becomes "host" and no double slash
    // arises.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString folderUrl(const QString& groupId, const QString& fileId)
{
    if (groupId.isEmpty() || fileId.isEmpty())
        return driveUrl();
    // A "/", "?", "#" or ".." in a value must not lead the address anywhere else.
    return driveUrl() + QStringLiteral("/group/") + QString::fromLatin1(QUrl::toPercentEncoding(groupId))
        + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(fileId));
}

QString backupCenterFolder()
{
    return QCoreApplication::translate("kclouddrive", "Backup Center");
}

void viewBackupFolder(QObject* receiver, const QString& position, KReplySequence& requests)
{
    postUsageEvent(QStringLiteral("button"), {{QStringLiteral("name"), QStringLiteral("my_backup")},
                                              {QStringLiteral("position"), position},
                                              {QStringLiteral("role"), userTypeText()}});
    if (KCloudServiceInterface* service = cloudService()) {
        // The number is drawn before the call and joined with the task id the call returns;
        // openFolder() later looks for that id. Without a service nothing is asked, though the
        // press has been reported.
        const quint64 request = requests.start();
        requests.finish(request, service->callAsync(QStringLiteral("getPrivateGroupInfoFromDrivePath"),
                                                    {backupCenterFolder()}, receiver,
                                                    QStringLiteral("onGetPrivateGroupInfoFromDrivePath")));
    }
}

void openFolder(KReplySequence& requests, bool bOk, const QString& taskId,
                const KRpcResponse& reponse)
{
    // Comes first, so that a reply that is not accepted does not even open the fallback address.
    if (!requests.take(taskId))
        return;
    // A failed reply, a client not installed or not running, or a missing id all end at the plain
    // drive address below.
    if (bOk && isCloudClientInstalled() && isCloudServiceRunning() && cloudService()) {
        const QString groupId = reponse.value(QStringLiteral("groupid"));
        const QString fileId = reponse.value(QStringLiteral("fileid"));
        if (!groupId.isEmpty() && !fileId.isEmpty()) {
            openUrlSignedIn(folderUrl(groupId, fileId));
            return;
        }
    }
    QDesktopServices::openUrl(QUrl(driveUrl(), QUrl::TolerantMode));
}
}
