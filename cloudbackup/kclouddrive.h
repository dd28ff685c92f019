#pragma once

#include <QString>

class KReplySequence;
class KRpcResponse;
class QObject;

// Where the cloud drive's folders are seen in the browser.
namespace kclouddrive {
// The drive's web address: the setting "savrix/clouddriveurl" of the plug-in settings.
QString driveUrl();
// The address of one folder: the drive's address, "/group/", the group and "/", the id,
// each percent-encoded as one path segment; the drive's own address when either is empty.
QString folderUrl(const QString& groupId, const QString& fileId);
// The drive's folder that manual backups go into: uploads and "Click into" must agree.
QString backupCenterFolder();
// "Click into": reports the press of "my_backup" at position and asks the cloud service
// where the backup folder is, for receiver's "onGetPrivateGroupInfoFromDrivePath"; requests
// keeps the receiver's questions in order.
void viewBackupFolder(QObject* receiver, const QString& position, KReplySequence& requests);
// The answer to "getPrivateGroupInfoFromDrivePath": opens the folder with the user signed
// in when the cloud client is there and runs, else the drive's address in the browser. An
// answer that is not one of requests' (a second copy, say) opens nothing.
void openFolder(KReplySequence& requests, bool bOk, const QString& taskId,
                const KRpcResponse& reponse);
}
