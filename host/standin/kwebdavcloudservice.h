#pragma once

#include "klocalcloudservice.h"
#include "kwebdavaccount.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QIODevice;

// The stand-in suite's cloud service with its drive on a WebDAV server. Sign-in state, user
// record and roaming mode are the local service's; uploads, their states, cancels and the
// group info of a folder go to the server. Each file is one PUT streamed from the file into
// its folder (made with MKCOL); its state reads "queue/<n>", "uploading/<percent of the bytes
// sent>", "ok" once the server answered 201 or 204 and reports the local size (where it
// reports one), else "cancel" or "error/<reason>". A name already in the folder (by a
// PROPFIND) is never replaced: the file takes "name (2).ext" and so on.
class ORBALIS_EXPORT KWebDavCloudService : public KLocalCloudService
{
    Q_OBJECT
public:
    explicit KWebDavCloudService(const KWebDavAccount& account, QObject* parent = nullptr);
    ~KWebDavCloudService() override;

    QString callAsync(const QString& method, const QStringList& args, QObject* receiver,
                      const QString& replySlot) override;

    KWebDavAccount account() const { return m_account; }
    // The state of one upload as getBatchUploadFileListState reports it.
    QString fileStatus(const QString& path) const;
    // Whether an upload or a folder request is still on its way.
    bool isBusy() const;

    // Failed requests that may pass later (5xx, a lost connection) are sent again up to
    // retries times, after firstDelayMs, then twice as long each time.
    void setRetryPolicy(int retries, int firstDelayMs);
    // A request that moves no byte for this long fails (a server that stops answering).
    void setTransferTimeout(int ms);
    // How many files go up at the same time.
    void setParallelUploads(int count);

Q_SIGNALS:
    // The server refused the credentials; the host is asked to sign in again as well.
    void credentialsRefused();

private:
    struct Upload;
    struct Folder;
    struct Outcome;
    using Done = std::function<void(const Outcome&)>;

    void enqueue(const QStringList& files, const QString& folder);
    void cancel(const QStringList& files);
    void groupInfo(const QString& folder, QObject* receiver, const QString& replySlot,
                   const QString& taskId);
    bool openFolderAddress(const QString& address);

    // Makes the folder and its parents, one MKCOL each, then calls done.
    void makeFolder(const QStringList& segments, int made, const Done& done);
    void prepareFolder(const QString& folder);
    void folderReady(const QString& folder, const Outcome& outcome, const QByteArray& listing);
    void pump();
    bool awaitsRemoval(const Folder& folder, const QString& source) const;
    void startUpload(const std::shared_ptr<Upload>& upload);
    void putFinished(const std::shared_ptr<Upload>& upload, const Outcome& outcome);
    void verified(const std::shared_ptr<Upload>& upload, const Outcome& outcome, const QByteArray& body);
    void finish(const std::shared_ptr<Upload>& upload, const QString& status);
    // Removes a partial or unconfirmed file of ours, the leftover name of a folder.
    void removeRemote(const QString& folderKey, const QString& name, int round = 0, int gone = 0);
    void refuseCredentials();
    void renumberQueue();

    // Sends a request, again after a pause while it fails in a way that may pass.
    void send(const QByteArray& verb, const QUrl& url, const QByteArray& depth,
              const QByteArray& body, const std::function<QIODevice*()>& bodyDevice,
              const std::function<void(QNetworkReply*)>& started, const Done& done, int attempt = 0);
    QNetworkRequest request(const QUrl& url) const;

    QUrl folderUrl(const QString& folder) const;
    QUrl fileUrl(const QString& folder, const QString& name) const;
    QString freeRemoteName(Folder& folder, const QString& fileName, const QString& source) const;

    KWebDavAccount m_account;
    KWebDavAccount::Credentials m_credentials;
    QNetworkAccessManager* m_network = nullptr;
    QHash<QString, std::shared_ptr<Upload>> m_uploads; // by local path
    QList<std::shared_ptr<Upload>> m_queue;
    QHash<QString, std::shared_ptr<Folder>> m_folders; // by clean folder path
    QHash<QString, QUrl> m_groupFolders;               // "groupid/fileid" -> folder address
    int m_running = 0;
    int m_requestsInFlight = 0;
    int m_retries = 3;
    int m_firstRetryDelayMs = 500;
    int m_transferTimeoutMs = 30000;
    int m_parallel = 6;
    int m_taskCounter = 0;
    bool m_refusedAnnounced = false;
    bool m_closing = false;
};
