/*
 * Asks the cloud service for the roaming mode and repeats a question that stays unanswered. send()
 * resets the retry count and leaves the call to sendOnce(), which enters the request in m_sequence
 * around the call and starts a timer for the next try. accept() judges a reply by its id alone and
 * isOn() by its content alone, so a reply needs accept() before isOn() may change what is shown.
 */
#include "kroamingmoderequest.h"

#include "host/kcloudservice.h"
#include "savrixcommon.h"

#include <QStringList>
#include <QTimer>

KRoamingModeRequest::KRoamingModeRequest() : m_timers(new QObject) {}

KRoamingModeRequest::~KRoamingModeRequest() = default;

bool KRoamingModeRequest::send(QObject* receiver, const QString& replySlot)
{
    if (!cloudService()) {
        // An answer to an earlier question would no longer stand for the state.
        forget();
        return false;
    }
    m_receiver = receiver;
    m_replySlot = replySlot;
    m_retries = 0;
    sendOnce();
    return true;
}

void KRoamingModeRequest::sendOnce()
{
    KCloudServiceInterface* service = cloudService();
    if (!service || !m_receiver)
        return;
    // The new number makes the timers of earlier calls return without repeating.
    const quint64 generation = ++m_generation;
    const quint64 request = m_sequence.start();
    m_sequence.finish(request, service->callAsync(QStringLiteral("getRoamingMode"), QStringList(),
                                                  m_receiver.data(), m_replySlot));
    // A reply taken inside the call leaves nothing pending, so no timer starts. With kMaxRetries
    // at 2, one send() makes at most three calls.
    if (!m_sequence.isPending() || m_retries >= kMaxRetries)
        return;
    QTimer::singleShot(kRetryMs, m_timers.get(), [this, generation] {
        // Answered, forgotten or sent anew meanwhile: nothing to repeat.
        if (generation != m_generation || !m_sequence.isPending())
            return;
        ++m_retries;
        sendOnce();
    });
}

void KRoamingModeRequest::forget()
{
    ++m_generation;
    m_sequence.drop();
}

bool KRoamingModeRequest::accept(const QString& taskId)
{
    return m_sequence.take(taskId);
}

bool KRoamingModeRequest::isOn(bool ok, const KRpcResponse& reponse)
{
    return ok && reponse.value(QStringLiteral("roamingmode")) == QLatin1String("auto");
}
