#include "kcloudservice.h"

#include <QMetaObject>
#include <QPointer>

KCloudServiceInterface::KCloudServiceInterface(QObject* parent) : QObject(parent) {}

namespace {
// Callers name a plain slot ("onGetRoamingMode"); a SLOT() text is tolerated as well.
QByteArray slotName(const QString& replySlot)
{
    QByteArray name = replySlot.trimmed().toLatin1();
    if (!name.isEmpty() && name.at(0) >= '0' && name.at(0) <= '9')
        name.remove(0, 1);
    const int paren = name.indexOf('(');
    if (paren >= 0)
        name.truncate(paren);
    return name;
}
}

void KCloudServiceInterface::postReply(QObject* receiver, const QString& replySlot, bool ok,
                                       const QString& taskId, const KRpcResponse& response)
{
    const QByteArray name = slotName(replySlot);
    if (!receiver || name.isEmpty())
        return;
    qRegisterMetaType<KRpcResponse>("KRpcResponse");
    // Posted to the receiver itself, so a receiver deleted first takes the answer with it.
    QPointer<QObject> target(receiver);
    QMetaObject::invokeMethod(
        receiver,
        [target, name, ok, taskId, response] {
            if (!target)
                return;
            QMetaObject::invokeMethod(target.data(), name.constData(), Qt::DirectConnection,
                                      Q_ARG(bool, ok), Q_ARG(QString, taskId),
                                      Q_ARG(KRpcResponse, response));
        },
        Qt::QueuedConnection);
}
