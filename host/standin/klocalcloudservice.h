#pragma once

#include "kcloudservice.h"
#include "kreplypolicy.h"
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>

// The cloud service of the stand-in suite: a local cloud drive under <profile>/cloud.
// Sign-in state, user record and roaming mode persist in <profile>/cloud/account.ini;
// uploads are copied by a thread of the service's own, chunk by chunk, and report per file
// "queue/<n>", "uploading/<percent copied>", "ok" or a failure text. A file never replaces
// another one of the drive: a second file of the same name is stored as "name (2).ext".
// While a service lives, the cloud client counts as installed ("libpath" of the cloud
// settings) and running (its marker), and the drive's web address is the setting
// "savrix/clouddriveurl" of the plug-in settings (the drive folder's file address unless
// set otherwise).
class KLocalDriveUploader;

class ORBALIS_EXPORT KLocalCloudService : public KCloudServiceInterface
{
    Q_OBJECT
public:
    explicit KLocalCloudService(QObject* parent = nullptr);
    ~KLocalCloudService() override;

    QString callAsync(const QString& method, const QStringList& args, QObject* receiver,
                      const QString& replySlot) override;
    void getUserInfo(UserInfo& info) override;
    void showLogin(int from, const QString& arg1, const QString& arg2) override;
    void logout(const QString& reason) override;

    // Signs in without a prompt (demo --user, tests); emits userInfoChange. False when
    // the sign-in could not be kept in the profile (a full disk): the earlier one stays.
    bool signIn(const QString& userName);
    // The signed-in user's part of the drive: <profile>/cloud/<user>.
    QString driveDir() const;
    QString roamingMode() const;
    // The web address that stands for the drive; "/group/<g>/<f>" below it is a folder.
    QString driveUrl() const;
    // The local folder behind an address of driveUrl(), or empty.
    QString folderForUrl(const QString& url) const;

    // Bytes per second the drive takes (0: as fast as the disk allows).
    void setUploadRate(qint64 bytesPerSecond);
    void setUploadChunkSize(qint64 bytes);
    // Test seams: manual uploads stop the copying thread, advanceUploads copies one chunk
    // on the caller's thread; files whose upload fails; every request seen (method names,
    // oldest first) and the state of one upload as the service reports it.
    void setManualUploads(bool manual);
    void setFailingUploads(const QSet<QString>& paths);
    void advanceUploads();
    QStringList requests() const { return m_requests; }
    QString uploadStatus(const QString& path) const;
    // Whether an upload is queued or being copied; waits until none is (tests, benchmarks).
    bool isUploading() const;
    bool waitForUploads(int timeoutMs);

    // How answers are delivered ($RAVOVU_CLOUD_REPLIES when the service is made).
    KReplyPolicy* replyPolicy() { return &m_policy; }

    // The file that says the cloud client runs, as the add-on's check finds it.
    static QString clientMarkerPath();

Q_SIGNALS:
    // showLogin() asks the host executable to prompt; it answers with signIn or cancel.
    void loginRequested();
    void urlOpened(const QString& url);

private:
    QString folderPath(const QString& folder) const;
    bool storeAccount(const QString& key, const QVariant& value);
    QVariant account(const QString& key, const QVariant& fallback = QVariant()) const;
    void announceClient();

    QString m_root; // <profile>/cloud, fixed at construction
    QStringList m_requests;
    QHash<QString, QString> m_groupFolders; // groupid/fileid -> folder
    KLocalDriveUploader* m_uploader = nullptr;
    int m_taskCounter = 0;
    KReplyPolicy m_policy;
};
