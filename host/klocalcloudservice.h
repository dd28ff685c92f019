#pragma once

#include "kcloudservice.h"
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>

class QTimer;

// The cloud service of the stand-in suite: a local cloud drive under <profile>/cloud.
// Sign-in state, user record and roaming mode persist in <profile>/cloud/account.ini;
// uploads copy files in the background, one step per tick, and report per file
// "queue/<n>", "uploading/<percent>", "ok" or a failure text.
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

    // Signs in without a prompt (demo --user, tests); emits userInfoChange.
    void signIn(const QString& userName);
    QString driveDir() const;
    QString roamingMode() const;

    // Test seams: the upload tick (0 or less: no timer, only advanceUploads), the bytes
    // copied per tick, files whose upload fails, one tick by hand, every request seen
    // (method names, oldest first) and the state of one upload as the service reports it.
    void setUploadTickMs(int ms);
    void setUploadChunkSize(qint64 bytes);
    void setFailingUploads(const QSet<QString>& paths);
    void advanceUploads();
    QStringList requests() const { return m_requests; }
    QString uploadStatus(const QString& path) const;

Q_SIGNALS:
    // showLogin() asks the host executable to prompt; it answers with signIn or cancel.
    void loginRequested();
    void urlOpened(const QString& url);

private:
    struct Upload
    {
        QString source;
        QString target;
        qint64 copied = 0;
        qint64 size = 0;
        QString status;
    };
    void uploadTick();
    void startUploads(const QStringList& files, const QString& folder);
    void cancelUploads(const QStringList& files);
    void renumberQueue();
    void finishCurrent(const QString& status);
    QString folderPath(const QString& folder) const;
    void storeAccount(const QString& key, const QVariant& value);
    QVariant account(const QString& key, const QVariant& fallback = QVariant()) const;

    QString m_root; // <profile>/cloud, fixed at construction
    QStringList m_requests;
    QHash<QString, Upload> m_uploads;
    QStringList m_queue;
    QString m_current;
    QSet<QString> m_failing;
    QTimer* m_timer = nullptr;
    int m_tickMs = 100;
    qint64 m_chunk = 256 * 1024;
    int m_taskCounter = 0;
};
