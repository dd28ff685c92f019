#pragma once

#include "shell/kreplysequence.h"

#include <QString>

class KRpcResponse;
class QObject;

// Keeps a page's roaming switch from being undone by a late answer: no reply to a request sent
// before the user's last change counts, and an older answer never follows a newer one.
class KRoamingModeRequest
{
public:
    // Sends "getRoamingMode" with replySlot on receiver; the request is pending before the
    // call, so an answer inside it counts. False when the host offers no cloud service.
    bool send(QObject* receiver, const QString& replySlot = QStringLiteral("onGetRoamingMode"));
    // The user changed the switch: whatever reply is still on its way is dropped.
    void forget();
    // True for a reply to be shown: it answers a request sent since the user's last change
    // and is not older than one already shown.
    bool accept(const QString& taskId);
    bool isPending() const { return m_sequence.isPending(); }

    // Roaming is on only for a successful reply whose "roamingmode" is exactly "auto".
    static bool isOn(bool ok, const KRpcResponse& reponse);

private:
    KReplySequence m_sequence;
};
