#include "kreplypolicy.h"

#include <QMetaObject>

namespace {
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

// An answer that waits for the next one still comes when no next one does.
constexpr int kLoneAnswerMs = 200;
}

KReplyPolicy::KReplyPolicy(QObject* parent) : QObject(parent)
{
    m_waitTimer.setSingleShot(true);
    m_waitTimer.setInterval(kLoneAnswerMs);
    connect(&m_waitTimer, &QTimer::timeout, this, &KReplyPolicy::releaseWaiting);
    const QString text = qEnvironmentVariable(environmentVariable().toLatin1().constData());
    if (!text.isEmpty())
        setMode(text);
}

bool KReplyPolicy::setMode(const QString& text)
{
    const QString name = text.trimmed().section(QLatin1Char(':'), 0, 0).toLower();
    const QString argument = text.trimmed().section(QLatin1Char(':'), 1);
    static const QList<QPair<QString, Mode>> plain{
        {QStringLiteral("later"), Later},         {QStringLiteral("inside"), Inside},
        {QStringLiteral("foreign-ids"), ForeignIds}, {QStringLiteral("empty-ids"), EmptyIds},
        {QStringLiteral("out-of-order"), OutOfOrder}, {QStringLiteral("twice"), Twice}};
    for (const auto& entry : plain) {
        if (entry.first == name && argument.isEmpty()) {
            m_mode = entry.second;
            m_parameter = 0;
            return true;
        }
    }
    bool ok = false;
    const int n = argument.toInt(&ok);
    if (name == QLatin1String("late") && ok && n >= 1 && n <= 600) {
        m_mode = Late;
        m_parameter = n;
        return true;
    }
    if (name == QLatin1String("drop") && ok && n >= 2 && n <= 1000) {
        m_mode = Drop;
        m_parameter = n;
        m_count = 0;
        return true;
    }
    return false;
}

QString KReplyPolicy::modeText() const
{
    switch (m_mode) {
    case Later: return QStringLiteral("later");
    case Inside: return QStringLiteral("inside");
    case ForeignIds: return QStringLiteral("foreign-ids");
    case EmptyIds: return QStringLiteral("empty-ids");
    case OutOfOrder: return QStringLiteral("out-of-order");
    case Twice: return QStringLiteral("twice");
    case Late: return QStringLiteral("late:%1").arg(m_parameter);
    case Drop: return QStringLiteral("drop:%1").arg(m_parameter);
    }
    return QString();
}

QStringList KReplyPolicy::modeExamples()
{
    return {QStringLiteral("later"),        QStringLiteral("inside"),
            QStringLiteral("foreign-ids"),  QStringLiteral("empty-ids"),
            QStringLiteral("out-of-order"), QStringLiteral("twice"),
            QStringLiteral("late:1"),       QStringLiteral("drop:3")};
}

QString KReplyPolicy::returnedId(const QString& ownId) const
{
    switch (m_mode) {
    case ForeignIds: return QStringLiteral("call/") + ownId;
    case EmptyIds: return QString();
    default: return ownId;
    }
}

void KReplyPolicy::deliver(QObject* receiver, const QString& replySlot, bool ok,
                           const QString& ownId, const KRpcResponse& response, bool mayDrop)
{
    if (!receiver || slotName(replySlot).isEmpty())
        return;
    QString carried = ownId;
    if (m_mode == ForeignIds)
        carried = QStringLiteral("reply/") + ownId;
    else if (m_mode == EmptyIds)
        carried.clear();
    switch (m_mode) {
    case Inside:
        invokeNow(receiver, replySlot, ok, carried, response);
        return;
    case OutOfOrder:
        ++m_undelivered;
        m_waiting.append(Answer{receiver, replySlot, ok, carried, response});
        if (m_waiting.size() >= 2)
            releaseWaiting();
        else
            m_waitTimer.start();
        return;
    case Twice:
        schedule(Answer{receiver, replySlot, ok, carried, response}, 0);
        schedule(Answer{receiver, replySlot, ok, carried, response}, 0);
        return;
    case Late:
        schedule(Answer{receiver, replySlot, ok, carried, response}, m_parameter * 1000);
        return;
    case Drop:
        if (mayDrop && ++m_count % m_parameter == 0)
            return;
        break;
    default:
        break;
    }
    schedule(Answer{receiver, replySlot, ok, carried, response}, 0);
}

void KReplyPolicy::schedule(const Answer& answer, int delayMs)
{
    ++m_undelivered;
    QPointer<KReplyPolicy> self(this);
    auto call = [self, answer] {
        if (self)
            --self->m_undelivered;
        if (answer.receiver)
            invokeNow(answer.receiver.data(), answer.replySlot, answer.ok, answer.taskId,
                      answer.response);
    };
    // On the policy's own loop: an answer whose receiver has gone still stops being awaited.
    if (delayMs > 0)
        QTimer::singleShot(delayMs, this, call);
    else
        QMetaObject::invokeMethod(this, call, Qt::QueuedConnection);
}

void KReplyPolicy::releaseWaiting()
{
    m_waitTimer.stop();
    // Newest first.
    const QList<Answer> waiting = m_waiting;
    m_waiting.clear();
    m_undelivered -= waiting.size();
    for (int i = waiting.size() - 1; i >= 0; --i)
        schedule(waiting.at(i), 0);
}

void KReplyPolicy::invokeNow(QObject* receiver, const QString& replySlot, bool ok,
                             const QString& taskId, const KRpcResponse& response)
{
    const QByteArray name = slotName(replySlot);
    if (!receiver || name.isEmpty())
        return;
    qRegisterMetaType<KRpcResponse>("KRpcResponse");
    QMetaObject::invokeMethod(receiver, name.constData(), Qt::DirectConnection, Q_ARG(bool, ok),
                              Q_ARG(QString, taskId), Q_ARG(KRpcResponse, response));
}

void KReplyPolicy::invokeLater(QObject* receiver, const QString& replySlot, bool ok,
                               const QString& taskId, const KRpcResponse& response, int delayMs)
{
    if (!receiver || slotName(replySlot).isEmpty())
        return;
    // Posted to the receiver itself, so a receiver deleted first takes the answer with it.
    QPointer<QObject> target(receiver);
    auto call = [target, replySlot, ok, taskId, response] {
        if (target)
            invokeNow(target.data(), replySlot, ok, taskId, response);
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, receiver, call);
    else
        QMetaObject::invokeMethod(receiver, call, Qt::QueuedConnection);
}
