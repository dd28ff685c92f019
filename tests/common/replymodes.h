#pragma once

// Runs every test of a page once for each way a host may deliver its cloud answers: the
// class's initTestCase_data() calls addReplyModeRows(), its init() useReplyModeOfRow()
// before the cloud service is made.

#include "host/standin/kreplypolicy.h"

#include <QtTest>

inline void addReplyModeRows()
{
    QTest::addColumn<QString>("replies");
    const QStringList modes = KReplyPolicy::modeExamples();
    for (const QString& mode : modes)
        QTest::addRow("%s", qPrintable(mode)) << mode;
}

inline void useReplyModeOfRow()
{
    QFETCH_GLOBAL(QString, replies);
    qputenv(KReplyPolicy::environmentVariable().toLatin1().constData(), replies.toLatin1());
}

// Lets every answer the service has scheduled arrive, however late the mode makes it.
inline bool repliesArrived(KReplyPolicy* policy)
{
    const bool done = QTest::qWaitFor([policy] { return policy->undelivered() == 0; }, 5000);
    QCoreApplication::sendPostedEvents();
    return done;
}

// Whether the replies carry the ids the calls returned. Without that, nothing tells a late
// answer to an older request from the answer to the newest: such a host is followed by order.
inline bool repliesCarryReturnedIds(const KReplyPolicy* policy)
{
    return policy->mode() != KReplyPolicy::ForeignIds && policy->mode() != KReplyPolicy::EmptyIds;
}
