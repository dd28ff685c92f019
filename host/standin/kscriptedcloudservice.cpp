#include "kscriptedcloudservice.h"

KScriptedCloudService::KScriptedCloudService(QObject* parent) : KCloudServiceInterface(parent) {}

QString KScriptedCloudService::callAsync(const QString& method, const QStringList& args,
                                         QObject* receiver, const QString& replySlot)
{
    const QString taskId = QStringLiteral("scripted-%1").arg(++m_taskCounter);
    const QString returned = m_policy.returnedId(taskId);
    m_calls.append(Call{method, args, receiver, replySlot, returned});

    auto it = m_responses.find(method);
    if (it == m_responses.end() || it->isEmpty()) {
        if (m_answerUnscripted)
            answer(receiver, replySlot, false, taskId, KRpcResponse());
        return returned;
    }
    const Response response = it->size() > 1 ? it->takeFirst() : it->first();
    answer(receiver, replySlot, response.ok, taskId, KRpcResponse(response.values));
    return returned;
}

void KScriptedCloudService::answer(QObject* receiver, const QString& replySlot, bool ok,
                                   const QString& taskId, const KRpcResponse& response)
{
    if (m_holdReplies)
        m_held.append(HeldReply{receiver, replySlot, ok, taskId, response});
    else
        m_policy.deliver(receiver, replySlot, ok, taskId, response);
}

QString KScriptedCloudService::heldReplyTaskId(int index) const
{
    return index >= 0 && index < m_held.size() ? m_held.at(index).taskId : QString();
}

bool KScriptedCloudService::releaseReply(int index)
{
    if (index < 0 || index >= m_held.size())
        return false;
    const HeldReply reply = m_held.takeAt(index);
    m_policy.deliver(reply.receiver.data(), reply.replySlot, reply.ok, reply.taskId,
                     reply.response, false);
    return true;
}

void KScriptedCloudService::releaseAllReplies()
{
    while (releaseReply(0)) {
    }
}

void KScriptedCloudService::getUserInfo(UserInfo& info)
{
    info = m_user;
}

void KScriptedCloudService::showLogin(int, const QString&, const QString&)
{
    ++m_loginPrompts;
}

void KScriptedCloudService::logout(const QString&)
{
    ++m_logouts;
    m_user = UserInfo();
    emit userInfoChange(0);
}

void KScriptedCloudService::setResponse(const QString& method, bool ok,
                                        const QMap<QString, QString>& values)
{
    m_responses.insert(method, {Response{ok, values}});
}

void KScriptedCloudService::setResponses(const QString& method, const QList<Response>& responses)
{
    m_responses.insert(method, responses);
}

void KScriptedCloudService::clearResponse(const QString& method)
{
    m_responses.remove(method);
}

void KScriptedCloudService::setSignedIn(bool signedIn, const QString& nickName)
{
    m_user = UserInfo();
    m_user.isLogin = signedIn;
    if (signedIn) {
        m_user.nickName = nickName;
        m_user.userId = QStringLiteral("10001");
    }
}

QList<KScriptedCloudService::Call> KScriptedCloudService::callsOf(const QString& method) const
{
    QList<Call> found;
    for (const Call& call : m_calls) {
        if (call.method == method)
            found.append(call);
    }
    return found;
}
