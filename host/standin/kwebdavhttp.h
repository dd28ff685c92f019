#pragma once

#include "orbalis_global.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

// One request of the WebDAV drive: a verb, an address, header lines, and a body from memory
// or streamed from a file.
struct KWebDavRequest
{
    QByteArray verb;
    QUrl url;
    QList<QByteArray> headers; // "Name: value"
    QByteArray body;
    QString file; // the body streamed from this file (body then empty)
};

struct KWebDavAnswer
{
    enum Fault { None, Timeout, Connection, Tls, Read };
    int http = 0; // 0 when no answer came
    Fault fault = None;
    QByteArray body;
};

// HTTP for the WebDAV drive on libcurl's multi interface, run by the Qt event loop of the
// thread that owns it: connections are kept and reused, never delay small writes, and each
// answer is read in blocks. The password goes only into the requests' Authorization.
class ORBALIS_EXPORT KWebDavHttp : public QObject
{
    Q_OBJECT
public:
    using Progress = std::function<void(qint64 sent, qint64 total)>;
    using Done = std::function<void(const KWebDavAnswer&)>;

    explicit KWebDavHttp(QObject* parent = nullptr);
    ~KWebDavHttp() override;

    // Basic authentication on every request from now on; none while password is empty.
    void setCredentials(const QString& user, const QString& password);
    // Certificates of authorities trusted besides none (a PEM file); empty: the system's.
    void setCaFile(const QString& path);
    // A request that moves no byte for this long fails with Timeout.
    void setTimeout(int ms);
    // Connections open to one server at a time.
    void setMaxConnections(int count);

    // Starts a request; done is called once, on this thread, unless it is aborted first.
    quint64 start(const KWebDavRequest& request, const Progress& progress, const Done& done);
    // Drops a request at once, closing its connection; its done is never called.
    void abort(quint64 id);
    int running() const { return int(m_transfers.size()); }

private:
    struct Transfer;
    struct Watch;
    struct Bridge; // libcurl's callbacks
    friend struct Bridge;

    void watch(qintptr fd, int what);
    void act(qintptr fd, int mask);
    void collect();
    void drop(Transfer* transfer);

    void* m_multi = nullptr;
    QTimer m_timer;
    QHash<qintptr, Watch*> m_watches;
    QHash<quint64, Transfer*> m_transfers;
    QSet<quint64> m_ending; // ended, their done not yet called
    QByteArray m_user;
    QByteArray m_password;
    QByteArray m_caFile;
    int m_timeoutMs = 30000;
    quint64 m_nextId = 0;
};
