#pragma once

#include "kcloudservice.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

// How the stand-in's cloud services deliver their answers. The suite promises no more than
// that an answer, if any, calls the named slot; a strict host tries the add-on with each of
// the forms it may take. The mode comes from $RAVOVU_CLOUD_REPLIES (ravovu's --cloud-replies):
//     later          through the event loop, with the id the call returned (the default)
//     inside         inside the call itself, before it returns
//     foreign-ids    the call returns one id, the answer carries another
//     empty-ids      the call returns an empty id and the answer carries one too
//     out-of-order   each answer waits for the next one and comes after it
//     twice          every answer comes twice
//     late:N         every answer comes N seconds late (N from 1 to 600)
//     drop:N         every Nth answer never comes (N from 2 to 1000)
class ORBALIS_EXPORT KReplyPolicy : public QObject
{
    Q_OBJECT
public:
    enum Mode { Later, Inside, ForeignIds, EmptyIds, OutOfOrder, Twice, Late, Drop };

    // Takes its mode from the environment; an unknown text there reads as "later".
    explicit KReplyPolicy(QObject* parent = nullptr);

    // False, with the mode unchanged, for a text that names no mode.
    bool setMode(const QString& text);
    Mode mode() const { return m_mode; }
    QString modeText() const;
    // One example of every mode, as setMode() takes them (late answers 1 s late).
    static QStringList modeExamples();
    static QString environmentVariable() { return QStringLiteral("RAVOVU_CLOUD_REPLIES"); }

    // What the call hands back for the service's own id.
    QString returnedId(const QString& ownId) const;
    // Delivers one answer of the request whose own id is ownId, as the mode says. An answer
    // that a test held and chose to send is never dropped.
    void deliver(QObject* receiver, const QString& replySlot, bool ok, const QString& ownId,
                 const KRpcResponse& response, bool mayDrop = true);

    // Answers scheduled and not yet delivered (dropped ones are not waited for).
    int undelivered() const { return m_undelivered; }

    // Calls the slot named replySlot ("onGetRoamingMode"; a SLOT() text is tolerated) at
    // once, or later through the receiver's event loop.
    static void invokeNow(QObject* receiver, const QString& replySlot, bool ok,
                          const QString& taskId, const KRpcResponse& response);
    static void invokeLater(QObject* receiver, const QString& replySlot, bool ok,
                            const QString& taskId, const KRpcResponse& response, int delayMs = 0);

private:
    struct Answer
    {
        QPointer<QObject> receiver;
        QString replySlot;
        bool ok = false;
        QString taskId;
        KRpcResponse response;
    };
    void releaseWaiting();
    void schedule(const Answer& answer, int delayMs);

    Mode m_mode = Later;
    int m_parameter = 0;
    int m_count = 0;
    int m_undelivered = 0;
    QList<Answer> m_waiting; // out of order: the answer that waits for the next
    QTimer m_waitTimer;
};
