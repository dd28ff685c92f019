#include "kcloudservice.h"

#include "kreplypolicy.h"

KCloudServiceInterface::KCloudServiceInterface(QObject* parent) : QObject(parent) {}

void KCloudServiceInterface::postReply(QObject* receiver, const QString& replySlot, bool ok,
                                       const QString& taskId, const KRpcResponse& response)
{
    KReplyPolicy::invokeLater(receiver, replySlot, ok, taskId, response);
}
