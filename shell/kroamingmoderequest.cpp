#include "kroamingmoderequest.h"

#include "host/kcloudservice.h"
#include "savrixcommon.h"

#include <QStringList>
#include <QTimer>

KRoamingModeRequest::KRoamingModeRequest() : m_retryTimer(new QTimer)
{
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(kRetryMs);
    QObject::connect(m_retryTimer.get(), &QTimer::timeout, m_retryTimer.get(), [this] { onRetryDue(); });
}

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
    if (!service || !m_receiver) {
        m_retryTimer->stop();
        return;
    }
    const quint64 request = m_sequence.start();
    m_sequence.finish(request, service->callAsync(QStringLiteral("getRoamingMode"), QStringList(),
                                                  m_receiver.data(), m_replySlot));
    // Answered inside the call, or asked often enough: nothing more to repeat.
    if (m_sequence.isPending() && m_retries < kMaxRetries)
        m_retryTimer->start();
    else
        m_retryTimer->stop();
}

void KRoamingModeRequest::onRetryDue()
{
    if (!m_sequence.isPending())
        return;
    ++m_retries;
    sendOnce();
}

void KRoamingModeRequest::forget()
{
    m_retryTimer->stop();
    m_sequence.drop();
}

bool KRoamingModeRequest::accept(const QString& taskId)
{
    const bool taken = m_sequence.take(taskId);
    if (!m_sequence.isPending())
        m_retryTimer->stop();
    return taken;
}

bool KRoamingModeRequest::isRetryScheduled() const
{
    return m_retryTimer->isActive();
}

void KRoamingModeRequest::setRetryInterval(int ms)
{
    m_retryTimer->setInterval(ms);
}

bool KRoamingModeRequest::isOn(bool ok, const KRpcResponse& reponse)
{
    return ok && reponse.value(QStringLiteral("roamingmode")) == QLatin1String("auto");
}
