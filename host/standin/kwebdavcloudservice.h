#pragma once

#include "klocalcloudservice.h"
#include "kwebdavaccount.h"
#include "kwebdavhttp.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

// The stand-in suite's cloud service with its drive on a WebDAV server. Sign-in state, user
// record and roaming mode are the local service's; uploads, their states, cancels and the
// group info of a folder go to the server. Each file goes up under a hidden temporary name
// of this profile in its folder (made with MKCOL), its size on the server is checked, and
// it is then moved to its name without replacing anything: a name already taken (seen in the
// folder's listing, or refused by the server) gives "name (2).ext" and so on. Its state
// reads "queue/<n>", "uploading/<percent of the bytes sent>", "ok" once it stands under its
// name with the size sent, else "cancel" or "error/<reason>": "credentials" (refused; the
// host is asked to sign in again), "forbidden" (the drive cannot be written), "quota" (full),
// "too_large", "timeout", "connection", "server", "folder", "size" (the server holds
// something else than was sent), "tls", "not_found", "read" or "http_<status>".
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

    // Requests that fail in a way that may pass (a lost or refused connection, 502, 503,
    // 504) are sent again up to retries times, after firstDelayMs, then twice as long each
    // time: by default for about half a minute, so that a server's restart is waited out.
    static constexpr int kDefaultRetries = 6;
    static constexpr int kDefaultFirstRetryDelayMs = 500;
    void setRetryPolicy(int retries, int firstDelayMs);
    // A request that moves no byte for this long fails (a server that stops answering).
    void setTransferTimeout(int ms);
    // How many files go up at the same time.
    void setParallelUploads(int count);
    // The leading part of this profile's temporary names on the drive.
    QString temporaryPrefix() const { return m_temporaryPrefix; }

Q_SIGNALS:
    // The server refused the credentials; the host is asked to sign in again as well.
    void credentialsRefused();

private:
    struct Upload;
    struct Folder;
    struct Outcome;
    using Done = std::function<void(const Outcome&)>;
    using Make = std::function<KWebDavRequest()>;

    void enqueue(const QStringList& files, const QString& folder);
    void cancel(const QStringList& files);
    void groupInfo(const QString& folder, QObject* receiver, const QString& replySlot,
                   const QString& taskId);
    bool openFolderAddress(const QString& address);
    void useCredentials();

    // Makes the folder and its parents, one MKCOL each, then calls done.
    void makeFolder(const QStringList& segments, int made, const Done& done);
    void prepareFolder(const QString& folder);
    void folderReady(const QString& folder, const Outcome& outcome);
    void pump();
    void startUpload(const std::shared_ptr<Upload>& upload);
    void putFinished(const std::shared_ptr<Upload>& upload, const Outcome& outcome);
    void verified(const std::shared_ptr<Upload>& upload, const Outcome& outcome);
    void moveIntoPlace(const std::shared_ptr<Upload>& upload);
    void moved(const std::shared_ptr<Upload>& upload, const Outcome& outcome);
    void finish(const std::shared_ptr<Upload>& upload, const QString& status);
    // Deletes a file of ours until the server says twice that it is gone.
    void removeRemote(const QString& folderKey, const QString& name, int round = 0, int gone = 0);
    void refuseCredentials();

    // Sends a request (made anew for each try), again after a pause while it fails in a
    // way that may pass.
    quint64 send(const Make& make, const KWebDavHttp::Progress& progress, const Done& done, int attempt = 0,
                 const std::shared_ptr<Upload>& owner = nullptr);
    Outcome outcomeOf(const QByteArray& verb, const KWebDavAnswer& answer) const;

    QUrl folderUrl(const QString& folder) const;
    QUrl fileUrl(const QString& folder, const QString& name) const;
    int freeRemoteNumber(const Folder& folder, const QString& fileName, int from) const;
    QString newTemporaryName();

    // Queue positions: a Fenwick tree over the order in which files were queued.
    void queueAdd(Upload& upload);
    void queueRemove(Upload& upload);
    int queuePosition(const Upload& upload) const;

    KWebDavAccount m_account;
    KWebDavAccount::Credentials m_credentials;
    KWebDavHttp* m_http = nullptr;
    QHash<QString, std::shared_ptr<Upload>> m_uploads; // by local path
    QList<std::shared_ptr<Upload>> m_queue;            // may hold uploads already taken off
    int m_queueHead = 0;
    std::vector<int> m_queueTree;
    int m_queueTickets = 0;
    int m_queued = 0;
    int m_active = 0;
    QHash<QString, std::shared_ptr<Folder>> m_folders; // by clean folder path
    QHash<QString, QUrl> m_groupFolders;               // "groupid/fileid" -> folder address
    QString m_temporaryPrefix;
    int m_running = 0;
    int m_requestsInFlight = 0;
    int m_retries = kDefaultRetries;
    int m_firstRetryDelayMs = kDefaultFirstRetryDelayMs;
    int m_parallel = 6;
    int m_taskCounter = 0;
    bool m_refusedAnnounced = false;
    bool m_closing = false;
};
