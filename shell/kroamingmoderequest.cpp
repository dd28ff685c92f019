#include "kroamingmoderequest.h"

#include "host/kcloudservice.h"
#include "savrixcommon.h"

#include <QStringList>

bool KRoamingModeRequest::send(QObject* receiver, const QString& replySlot)
{
    KCloudServiceInterface* service = cloudService();
    if (!service)
        return false;
    const quint64 request = m_sequence.start();
    m_sequence.finish(request, service->callAsync(QStringLiteral("getRoamingMode"), QStringList(),
                                                  receiver, replySlot));
    return true;
}

void KRoamingModeRequest::forget()
{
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
