#include "kwebdavhttp.h"

#include <QFile>
#include <QSocketNotifier>

#include <curl/curl.h>

#include <mutex>
#include <vector>

namespace {
// Bodies below this size go out with the request's head in one write (libcurl's own limit
// for that); larger ones are streamed from their file.
constexpr qint64 kInlineBody = 64 * 1024 - 1;
// A listing of a very large folder is still read; anything beyond is no answer of a drive.
constexpr int kMaxAnswer = 256 * 1024 * 1024;

CURLM* multiOf(void* handle)
{
    return static_cast<CURLM*>(handle);
}
}

struct KWebDavHttp::Transfer
{
    quint64 id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    QByteArray body;
    QFile file;
    QByteArray answer;
    Progress progress;
    Done done;
    qint64 sent = -1;
    bool readFailed = false;
    bool answerTooLarge = false;
};

struct KWebDavHttp::Watch
{
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

struct KWebDavHttp::Bridge
{
    static int socket(CURL*, curl_socket_t fd, int what, void* self, void*)
    {
        static_cast<KWebDavHttp*>(self)->watch(qintptr(fd), what);
        return 0;
    }

    static int timer(CURLM*, long timeoutMs, void* self)
    {
        auto* http = static_cast<KWebDavHttp*>(self);
        if (timeoutMs < 0)
            http->m_timer.stop();
        else
            http->m_timer.start(int(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
    }

    static size_t read(char* buffer, size_t size, size_t count, void* data)
    {
        auto* transfer = static_cast<Transfer*>(data);
        const qint64 got = transfer->file.read(buffer, qint64(size * count));
        if (got < 0) {
            transfer->readFailed = true;
            return CURL_READFUNC_ABORT;
        }
        return size_t(got);
    }

    static size_t write(char* data, size_t size, size_t count, void* target)
    {
        auto* transfer = static_cast<Transfer*>(target);
        const size_t bytes = size * count;
        if (qint64(transfer->answer.size()) + qint64(bytes) > kMaxAnswer) {
            transfer->answerTooLarge = true;
            return 0;
        }
        transfer->answer.append(data, int(bytes));
        return bytes;
    }

    static int progress(void* data, curl_off_t, curl_off_t, curl_off_t upTotal, curl_off_t upNow)
    {
        auto* transfer = static_cast<Transfer*>(data);
        if (transfer->progress && upNow != transfer->sent) {
            transfer->sent = upNow;
            transfer->progress(qint64(upNow), qint64(upTotal));
        }
        return 0;
    }
};

KWebDavHttp::KWebDavHttp(QObject* parent) : QObject(parent)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURLM* multi = curl_multi_init();
    m_multi = multi;
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Bridge::socket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Bridge::timer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(qintptr(CURL_SOCKET_TIMEOUT), 0); });
    setMaxConnections(6);
}

KWebDavHttp::~KWebDavHttp()
{
    const QList<Transfer*> transfers = m_transfers.values();
    for (Transfer* transfer : transfers)
        drop(transfer);
    curl_multi_cleanup(multiOf(m_multi));
    for (Watch* watch : qAsConst(m_watches)) {
        delete watch->read;
        delete watch->write;
        delete watch;
    }
}

void KWebDavHttp::setCredentials(const QString& user, const QString& password)
{
    m_user = user.toUtf8();
    m_password = password.toUtf8();
}

void KWebDavHttp::setCaFile(const QString& path)
{
    m_caFile = QFile::encodeName(path);
}

void KWebDavHttp::setTimeout(int ms)
{
    m_timeoutMs = qMax(1, ms);
}

void KWebDavHttp::setMaxConnections(int count)
{
    const long connections = qMax(1, count);
    curl_multi_setopt(multiOf(m_multi), CURLMOPT_MAX_HOST_CONNECTIONS, connections);
    curl_multi_setopt(multiOf(m_multi), CURLMOPT_MAXCONNECTS, connections + 2);
}

quint64 KWebDavHttp::start(const KWebDavRequest& request, const Progress& progress, const Done& done)
{
    auto* transfer = new Transfer;
    transfer->id = ++m_nextId;
    transfer->progress = progress;
    transfer->done = done;
    CURL* easy = curl_easy_init();
    transfer->easy = easy;

    curl_easy_setopt(easy, CURLOPT_URL, request.url.toEncoded().constData());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    // A proxy of the environment never sees the drive's password (as before with Qt).
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_timeoutMs));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long((m_timeoutMs + 999) / 1000));
    if (!m_caFile.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, m_caFile.constData());
    if (!m_password.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(easy, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, m_password.constData());
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Bridge::write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Bridge::progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    bool readable = true;
    bool inlineBody = !request.body.isEmpty();
    transfer->body = request.body;
    if (!request.file.isEmpty()) {
        transfer->file.setFileName(request.file);
        readable = transfer->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        if (readable && transfer->file.size() <= kInlineBody) {
            transfer->body = transfer->file.readAll();
            readable = transfer->body.size() == transfer->file.size();
            transfer->file.close();
            inlineBody = true;
        }
    }
    if (inlineBody) {
        // From memory: libcurl writes the head and a small body together.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body.constData());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer->body.size()));
    } else if (transfer->file.isOpen()) {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Bridge::read);
        curl_easy_setopt(easy, CURLOPT_READDATA, transfer);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(transfer->file.size()));
        curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    }
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.verb.constData());

    // Some servers never answer "100 Continue" and the client would wait for it per file.
    transfer->headers = curl_slist_append(transfer->headers, "Expect:");
    if (!request.file.isEmpty() || !request.body.isEmpty()) {
        if (request.file.isEmpty())
            transfer->headers = curl_slist_append(transfer->headers, "Content-Type: application/xml; charset=utf-8");
        else
            transfer->headers = curl_slist_append(transfer->headers, "Content-Type: application/octet-stream");
    }
    for (const QByteArray& header : request.headers)
        transfer->headers = curl_slist_append(transfer->headers, header.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);

    m_transfers.insert(transfer->id, transfer);
    if (!readable) {
        // Reported like any other end, never inside this call.
        const quint64 id = transfer->id;
        QTimer::singleShot(0, this, [this, id] {
            Transfer* failed = m_transfers.value(id);
            if (!failed)
                return;
            const Done finished = failed->done;
            m_transfers.remove(id);
            curl_slist_free_all(failed->headers);
            curl_easy_cleanup(failed->easy);
            delete failed;
            KWebDavAnswer answer;
            answer.fault = KWebDavAnswer::Read;
            finished(answer);
        });
        return transfer->id;
    }
    curl_multi_add_handle(multiOf(m_multi), easy);
    return transfer->id;
}

void KWebDavHttp::abort(quint64 id)
{
    m_ending.remove(id);
    if (Transfer* transfer = m_transfers.value(id))
        drop(transfer);
}

void KWebDavHttp::drop(Transfer* transfer)
{
    m_transfers.remove(transfer->id);
    // Removing a transfer that has not ended closes its connection.
    curl_multi_remove_handle(multiOf(m_multi), transfer->easy);
    curl_easy_cleanup(transfer->easy);
    curl_slist_free_all(transfer->headers);
    delete transfer;
}

void KWebDavHttp::watch(qintptr fd, int what)
{
    Watch* watch = m_watches.value(fd);
    if (what == CURL_POLL_REMOVE) {
        if (!watch)
            return;
        m_watches.remove(fd);
        // It may be the notifier whose signal runs just now.
        for (QSocketNotifier* notifier : {watch->read, watch->write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        delete watch;
        return;
    }
    if (!watch) {
        watch = new Watch;
        m_watches.insert(fd, watch);
    }
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !watch->read) {
        watch->read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(watch->read, &QSocketNotifier::activated, this, [this, fd] { act(fd, CURL_CSELECT_IN); });
    }
    if (wantWrite && !watch->write) {
        watch->write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(watch->write, &QSocketNotifier::activated, this, [this, fd] { act(fd, CURL_CSELECT_OUT); });
    }
    if (watch->read)
        watch->read->setEnabled(wantRead);
    if (watch->write)
        watch->write->setEnabled(wantWrite);
}

void KWebDavHttp::act(qintptr fd, int mask)
{
    int running = 0;
    curl_multi_socket_action(multiOf(m_multi), curl_socket_t(fd), mask, &running);
    collect();
}

void KWebDavHttp::collect()
{
    // Ended transfers are taken out first: a done callback may start or abort others.
    std::vector<std::pair<quint64, std::pair<Done, KWebDavAnswer>>> ended;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multiOf(m_multi), &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
        if (!transfer || !m_transfers.contains(transfer->id))
            continue;
        const CURLcode code = message->data.result;
        KWebDavAnswer answer;
        long http = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &http);
        answer.http = int(http);
        switch (code) {
        case CURLE_OK:
            break;
        case CURLE_OPERATION_TIMEDOUT:
            answer.fault = KWebDavAnswer::Timeout;
            break;
        case CURLE_READ_ERROR:
        case CURLE_ABORTED_BY_CALLBACK:
            answer.fault = transfer->readFailed ? KWebDavAnswer::Read : KWebDavAnswer::Connection;
            break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
            answer.fault = KWebDavAnswer::Tls;
            break;
        default:
            answer.fault = transfer->readFailed ? KWebDavAnswer::Read : KWebDavAnswer::Connection;
            break;
        }
        if (answer.fault != KWebDavAnswer::None)
            answer.http = 0; // a broken exchange has no status to go by
        else
            answer.body = transfer->answer;
        ended.push_back({transfer->id, {transfer->done, answer}});
        m_ending.insert(transfer->id);
        drop(transfer);
    }
    for (const auto& end : ended) {
        if (m_ending.remove(end.first))
            end.second.first(end.second.second);
    }
}
