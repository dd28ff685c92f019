#include "kroamingmoderequest.h"

#include "host/kcloudservice.h"
#include "savrixcommon.h"

#include <QStringList>

bool KRoamingModeRequest::send(QObject* receiver, const QString& replySlot)
{
    KCloudServiceInterface* service = cloudService();
    if (!service) {
        forget();
        return false;
    }
    // The id is taken before the reply can arrive: replies come through the event loop.
    m_taskId = service->callAsync(QStringLiteral("getRoamingMode"), QStringList(), receiver,
                                  replySlot);
    m_pending = true;
    return true;
}

void KRoamingModeRequest::forget()
{
    m_taskId.clear();
    m_pending = false;
}

bool KRoamingModeRequest::accept(const QString& taskId)
{
    if (!m_pending || taskId != m_taskId)
        return false;
    forget();
    return true;
}

bool KRoamingModeRequest::isOn(bool ok, const KRpcResponse& reponse)
{
    return ok && reponse.value(QStringLiteral("roamingmode")) == QLatin1String("auto");
}
