#include "kreplysequence.h"

namespace {
// A host that never answers must not make the lists grow for good.
constexpr int kMaxRequests = 32;
constexpr int kMaxAnsweredIds = 64;
}

quint64 KReplySequence::start()
{
    Request request;
    request.number = ++m_next;
    m_requests.append(request);
    while (m_requests.size() > kMaxRequests)
        m_requests.removeFirst();
    m_inCall = request.number;
    return request.number;
}

void KReplySequence::finish(quint64 request, const QString& taskId)
{
    if (m_inCall == request)
        m_inCall = 0;
    for (Request& pending : m_requests) {
        if (pending.number == request) {
            pending.taskId = taskId;
            return;
        }
    }
    // Answered inside the call: a second copy with this id is a duplicate.
    rememberAnswered(taskId);
}

bool KReplySequence::take(const QString& taskId)
{
    int index = -1;
    if (!taskId.isEmpty()) {
        for (int i = 0; i < m_requests.size(); ++i) {
            if (m_requests.at(i).taskId == taskId)
                index = i;
        }
        if (index < 0 && m_answeredIds.contains(taskId))
            return false;
    }
    // Inside a call, an answer that names none of the earlier requests is the call's own.
    if (index < 0 && m_inCall != 0) {
        for (int i = 0; i < m_requests.size(); ++i) {
            if (m_requests.at(i).number == m_inCall)
                index = i;
        }
    }
    // An id we never handed out says nothing: the oldest request still open is answered.
    if (index < 0 && !m_requests.isEmpty())
        index = 0;
    if (index < 0)
        return false;
    const bool stale = m_requests.at(index).stale;
    // Replies to older requests still on their way would be older snapshots.
    for (int i = 0; i <= index; ++i)
        rememberAnswered(m_requests.takeFirst().taskId);
    return !stale;
}

void KReplySequence::drop()
{
    for (Request& request : m_requests)
        request.stale = true;
}

bool KReplySequence::isPending() const
{
    for (const Request& request : m_requests) {
        if (!request.stale)
            return true;
    }
    return false;
}

int KReplySequence::outstanding() const
{
    int count = 0;
    for (const Request& request : m_requests) {
        if (!request.stale)
            ++count;
    }
    return count;
}

void KReplySequence::rememberAnswered(const QString& taskId)
{
    if (taskId.isEmpty())
        return;
    m_answeredIds.append(taskId);
    while (m_answeredIds.size() > kMaxAnsweredIds)
        m_answeredIds.removeFirst();
}
