#pragma once

#include "kcloudservice.h"
#include "kreplypolicy.h"
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>

// A cloud service for tests: records every call and answers each method with what the test
// scripted for it. Answers come later through the event loop, as the suite's do.
//
//     KScriptedCloudService cloud;
//     cloud.setResponse("getRoamingMode", true, {{"roamingmode", "auto"}});
//     orbalis::standin::setCloudService(orbalis::standin::coreApp(), &cloud);
//
// A method without a script is answered with bOk false and an empty response, unless
// setAnswerUnscripted(false) keeps it silent. Answers are delivered as replyPolicy() says
// ($RAVOVU_CLOUD_REPLIES when the service is made); held answers are never dropped.
class ORBALIS_EXPORT KScriptedCloudService : public KCloudServiceInterface
{
    Q_OBJECT
public:
    struct Call
    {
        QString method;
        QStringList args;
        QPointer<QObject> receiver;
        QString replySlot;
        QString taskId; // as the call returned it
    };
    struct Response
    {
        bool ok = true;
        QMap<QString, QString> values;
    };

    explicit KScriptedCloudService(QObject* parent = nullptr);

    QString callAsync(const QString& method, const QStringList& args, QObject* receiver,
                      const QString& replySlot) override;
    void getUserInfo(UserInfo& info) override;
    void showLogin(int from, const QString& arg1, const QString& arg2) override;
    // Signs the user out and emits userInfoChange(0), as the suite does.
    void logout(const QString& reason) override;

    // The answer to every later call of the method.
    void setResponse(const QString& method, bool ok, const QMap<QString, QString>& values = {});
    // Successive calls take successive answers; the last one then repeats.
    void setResponses(const QString& method, const QList<Response>& responses);
    void clearResponse(const QString& method);
    void setAnswerUnscripted(bool answer) { m_answerUnscripted = answer; }

    // Held answers wait until a test releases them, in whatever order it chooses.
    void setHoldReplies(bool hold) { m_holdReplies = hold; }
    int heldReplyCount() const { return m_held.size(); }
    // The service's own id of the held answer at index, or empty when there is none.
    QString heldReplyTaskId(int index) const;
    // Sends the held answer at index (it arrives through the event loop); false if none.
    bool releaseReply(int index);
    void releaseAllReplies();

    KReplyPolicy* replyPolicy() { return &m_policy; }

    // The user record getUserInfo hands out; changing it emits nothing.
    void setUserInfo(const UserInfo& info) { m_user = info; }
    void setSignedIn(bool signedIn, const QString& nickName = QStringLiteral("tester"));
    UserInfo userInfo() const { return m_user; }

    QList<Call> calls() const { return m_calls; }
    QList<Call> callsOf(const QString& method) const;
    int callCount(const QString& method) const { return callsOf(method).size(); }
    void clearCalls() { m_calls.clear(); }
    int loginPrompts() const { return m_loginPrompts; }
    int logouts() const { return m_logouts; }

private:
    struct HeldReply
    {
        QPointer<QObject> receiver;
        QString replySlot;
        bool ok = false;
        QString taskId;
        KRpcResponse response;
    };
    void answer(QObject* receiver, const QString& replySlot, bool ok, const QString& taskId,
                const KRpcResponse& response);

    QList<Call> m_calls;
    QList<HeldReply> m_held;
    bool m_holdReplies = false;
    QHash<QString, QList<Response>> m_responses;
    bool m_answerUnscripted = true;
    UserInfo m_user;
    int m_loginPrompts = 0;
    int m_logouts = 0;
    int m_taskCounter = 0;
    KReplyPolicy m_policy;
};
