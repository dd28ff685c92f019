#pragma once

#include "shell/kreplysequence.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class KRpcResponse;
class QTimer;

// Keeps a page's roaming switch from being undone by a late answer: no reply to a request sent
// before the user's last change counts, and an older answer never follows a newer one.
class KRoamingModeRequest
{
public:
    // A request still unanswered after this long is sent again, at most kMaxRetries times: a
    // host that loses an answer must not leave the switch wrong until the page is reopened.
    static constexpr int kRetryMs = 3000;
    static constexpr int kMaxRetries = 2;

    KRoamingModeRequest();
    ~KRoamingModeRequest();

    // Sends "getRoamingMode" with replySlot on receiver; the request is pending before the
    // call, so an answer inside it counts. False when the host offers no cloud service.
    bool send(QObject* receiver, const QString& replySlot = QStringLiteral("onGetRoamingMode"));
    // The user changed the switch: whatever reply is still on its way is dropped.
    void forget();
    // True for a reply to be shown: it answers a request sent since the user's last change
    // and is not older than one already shown.
    bool accept(const QString& taskId);
    bool isPending() const { return m_sequence.isPending(); }
    // The request in flight is due to be sent again when its timer runs out.
    bool isRetryScheduled() const;
    // How long an unanswered request waits before it is sent again (kRetryMs unless a test
    // shortens it).
    void setRetryInterval(int ms);

    // Roaming is on only for a successful reply whose "roamingmode" is exactly "auto".
    static bool isOn(bool ok, const KRpcResponse& reponse);

private:
    void sendOnce();
    void onRetryDue();

    KReplySequence m_sequence;
    QPointer<QObject> m_receiver;
    QString m_replySlot;
    int m_retries = 0;
    // One timer for the newest request only: a newer request, an answer or a change of the
    // switch leaves no repeat of an older one behind.
    std::unique_ptr<QTimer> m_retryTimer;
};
