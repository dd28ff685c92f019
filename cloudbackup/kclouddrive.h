#pragma once

#include <QString>

class KRpcResponse;

// Where the cloud drive's folders are seen in the browser.
namespace kclouddrive {
// The drive's web address: the setting "savrix/clouddriveurl" of the plug-in settings.
QString driveUrl();
// The address of one folder: the drive's address, "/group/", the group and "/", the id,
// each percent-encoded as one path segment; the drive's own address when either is empty.
QString folderUrl(const QString& groupId, const QString& fileId);
// The answer to "getPrivateGroupInfoFromDrivePath": opens the folder with the user signed
// in when the cloud client is there and runs, else the drive's address in the browser.
void openFolder(bool bOk, const KRpcResponse& reponse);
}
