#include "shell/kreplysequence.h"
#include "tests/common/savrixtestmain.h"

#include <QtTest>

// Each row is a script of what the host does, one step per word:
//   s:ID     a request is sent and the call returns ID ("-" for an empty id)
//   in:ID=R  a request whose own reply arrives inside the call, which then returns ID; R is
//            whether that reply is taken
//   inid:ID=R the same, with the reply carrying ID already
//   old:ID=R while a request is being sent (its call returns an empty id), a reply carrying
//            ID arrives inside the call
//   r:ID=R   a reply carrying ID arrives later; R is whether it is taken
//   drop     the user changes the setting locally
//   pending=R
class tst_KReplySequence : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void deliveries_data();
    void deliveries();
    void hostThatNeverAnswersStaysBounded();
};

static QString idOf(const QString& word)
{
    return word == QLatin1String("-") ? QString() : word;
}

void tst_KReplySequence::deliveries_data()
{
    QTest::addColumn<QString>("script");
    QTest::addRow("answered later with its id") << "s:a pending=1 r:a=1 pending=0";
    QTest::addRow("answered inside the call") << "in:-=1 pending=0";
    QTest::addRow("inside the call, then a copy with the returned id") << "in:a=1 r:a=0";
    QTest::addRow("ids of another form") << "s:t1 s:t2 r:x9=1 r:y4=1 r:z0=0";
    QTest::addRow("empty ids in order") << "s:- s:- r:-=1 r:-=1 pending=0 r:-=0";
    QTest::addRow("twice with its id") << "s:a r:a=1 r:a=0";
    QTest::addRow("twice without ids") << "s:- r:-=1 r:-=0";
    QTest::addRow("newer answered first: the older is stale") << "s:a s:b r:b=1 r:a=0";
    QTest::addRow("in order both count") << "s:a s:b r:a=1 r:b=1";
    QTest::addRow("local change drops what is on its way") << "s:a drop pending=0 r:a=0";
    QTest::addRow("after a change the next request counts") << "s:a drop s:b r:a=0 r:b=1";
    QTest::addRow("after a change, without ids, by order") << "s:- drop s:- r:-=0 r:-=1";
    QTest::addRow("inside the call after a change") << "s:a drop in:-=1 r:a=0";
    QTest::addRow("a lost reply does not block the next") << "s:a s:b r:b=1 pending=0";
    QTest::addRow("a reply nobody asked for") << "r:-=0 r:q=0";
    QTest::addRow("an earlier request's answer inside a later call")
        << "s:a old:a=1 pending=1 r:-=1 pending=0";
    QTest::addRow("a copy after a newer request went out") << "s:a r:a=1 s:b r:a=0 pending=1 r:b=1";
    QTest::addRow("a late copy of an answer given inside its call")
        << "in:a=1 s:b r:a=0 pending=1 r:b=1";
    QTest::addRow("a late copy of an answer given inside its call, with its id")
        << "inid:a=1 s:b r:a=0 pending=1 r:b=1";
    QTest::addRow("a change drops every request on its way") << "s:a s:b drop pending=0 r:a=0 r:b=0";
    QTest::addRow("a change drops every request on its way, without ids")
        << "s:- s:- drop s:- r:-=0 r:-=0 r:-=1 pending=0";
}

void tst_KReplySequence::deliveries()
{
    QFETCH(QString, script);
    KReplySequence sequence;
    const QStringList words = script.split(QLatin1Char(' '));
    for (const QString& word : words) {
        if (word == QLatin1String("drop")) {
            sequence.drop();
        } else if (word.startsWith(QLatin1String("pending="))) {
            QVERIFY2(sequence.isPending() == word.endsWith(QLatin1Char('1')), qPrintable(word));
        } else if (word.startsWith(QLatin1String("s:"))) {
            sequence.finish(sequence.start(), idOf(word.mid(2)));
        } else if (word.startsWith(QLatin1String("in:")) || word.startsWith(QLatin1String("inid:"))) {
            const bool carried = word.startsWith(QLatin1String("inid:"));
            const QStringList parts = word.section(QLatin1Char(':'), 1).split(QLatin1Char('='));
            const quint64 request = sequence.start();
            // The host answers before it hands out the id.
            QVERIFY2(sequence.take(carried ? idOf(parts.at(0)) : QString())
                         == (parts.at(1) == QLatin1String("1")),
                     qPrintable(word));
            sequence.finish(request, idOf(parts.at(0)));
        } else if (word.startsWith(QLatin1String("old:"))) {
            const QStringList parts = word.mid(4).split(QLatin1Char('='));
            const quint64 request = sequence.start();
            QVERIFY2(sequence.take(idOf(parts.at(0))) == (parts.at(1) == QLatin1String("1")),
                     qPrintable(word));
            sequence.finish(request, QString());
        } else if (word.startsWith(QLatin1String("r:"))) {
            const QStringList parts = word.mid(2).split(QLatin1Char('='));
            QVERIFY2(sequence.take(idOf(parts.at(0))) == (parts.at(1) == QLatin1String("1")),
                     qPrintable(word));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + word));
        }
    }
}

// Every request is lost: the next answer is still taken, and only a bounded number is kept.
void tst_KReplySequence::hostThatNeverAnswersStaysBounded()
{
    KReplySequence sequence;
    for (int i = 0; i < 1000; ++i)
        sequence.finish(sequence.start(), QStringLiteral("lost-%1").arg(i));
    QVERIFY(sequence.outstanding() < 100);
    sequence.finish(sequence.start(), QStringLiteral("last"));
    QVERIFY(sequence.take(QStringLiteral("last")));
    QVERIFY(!sequence.isPending());
}

SAVRIX_TEST_MAIN(tst_KReplySequence)
#include "tst_kreplysequence.moc"
