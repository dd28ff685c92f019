#pragma once

#include <QList>
#include <QString>

// Tells which of our requests a host's reply answers, however the host delivers it: inside
// the call, later, twice, out of order, with the id the call returned, with ids of another
// form or with none. An id counts only where it matches a request this object sent;
// otherwise replies are taken to come in the order of the requests. A reply is refused when
// it answers a request sent before the last drop(), a request already answered, or one older
// than a reply already taken.
class KReplySequence
{
public:
    // Just before the call: the request is pending from here on, so a reply that arrives
    // inside the call finds it. Returns the request's number for finish().
    quint64 start();
    // Just after the call, with the id it returned.
    void finish(quint64 request, const QString& taskId);
    // A reply arrived: true when it is to be taken. Its request, and every older one, is done.
    bool take(const QString& taskId);
    // A local change or a new run: whatever is still on its way is refused when it comes.
    void drop();
    // A request sent after the last drop() is still unanswered.
    bool isPending() const;
    // Requests sent and not yet answered, refused or dropped.
    int outstanding() const;

private:
    struct Request
    {
        quint64 number = 0;
        QString taskId;
        bool stale = false;
    };
    void rememberAnswered(const QString& taskId);

    QList<Request> m_requests; // oldest first
    QList<QString> m_answeredIds;
    quint64 m_next = 0;
    quint64 m_inCall = 0;
};
