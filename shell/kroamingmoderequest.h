#pragma once

#include <QString>

class KRpcResponse;
class QObject;

// Keeps a page's roaming switch from being undone by a late answer: only the reply to the
// newest "getRoamingMode" counts, and none once the user has changed the switch.
class KRoamingModeRequest
{
public:
    // Sends "getRoamingMode" with replySlot on receiver and remembers its task id. False, with
    // nothing pending, when the host offers no cloud service.
    bool send(QObject* receiver, const QString& replySlot = QStringLiteral("onGetRoamingMode"));
    // The user changed the switch: whatever reply is still on its way is dropped.
    void forget();
    // True only for the reply to the newest request still pending; that request is then done.
    bool accept(const QString& taskId);
    bool isPending() const { return m_pending; }

    // Roaming is on only for a successful reply whose "roamingmode" is exactly "auto".
    static bool isOn(bool ok, const KRpcResponse& reponse);

private:
    QString m_taskId;
    bool m_pending = false;
};
