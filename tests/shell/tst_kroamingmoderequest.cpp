#include "host/kcoreapplication.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/standin/kscriptedcloudservice.h"
#include "shell/kroamingmoderequest.h"
#include "tests/common/savrixtestmain.h"

#include <QtTest>

// Stands for a page: shows whatever reply the guard lets through.
class RoamingReceiver : public QObject
{
    Q_OBJECT
public:
    KRoamingModeRequest request;
    int accepted = 0;
    bool on = false;

public Q_SLOTS:
    void onGetRoamingMode(bool bOk, const QString& taskId, const KRpcResponse& reponse)
    {
        // accept goes first: a refused reply must leave both the counter and the shown state as
        // they were.
        if (!request.accept(taskId))
            return;
        ++accepted;
        on = KRoamingModeRequest::isOn(bOk, reponse);
    }
};

class tst_KRoamingModeRequest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void onlyNewestReplyCounts_data();
    void onlyNewestReplyCounts();
    void userChangeDropsPendingReply();
    void isOn_data();
    void isOn();
    void noServiceSendsNothing();
    void lostAnswerIsAskedForAgain_data();
    void lostAnswerIsAskedForAgain();
    void lostServiceDropsTheRequestInFlight();

private:
    KScriptedCloudService* cloud = nullptr;
};

void tst_KRoamingModeRequest::init()
{
    cloud = new KScriptedCloudService;
    cloud->setHoldReplies(true);
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), cloud);
}

void tst_KRoamingModeRequest::cleanup()
{
    // The application lets go of the service before it is deleted, so it is not left with a
    // pointer to a dead object.
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    delete cloud;
    cloud = nullptr;
}

void tst_KRoamingModeRequest::onlyNewestReplyCounts_data()
{
    QTest::addColumn<bool>("newestFirst");
    QTest::addColumn<int>("shown");
    // In order each answer is shown as it comes; the newest first leaves the older stale.
    QTest::addRow("in order") << false << 2;
    QTest::addRow("newest arrives first") << true << 1;
}

// Two requests in flight: the older answer ("auto") must never overwrite the newer ("manual").
void tst_KRoamingModeRequest::onlyNewestReplyCounts()
{
    QFETCH(bool, newestFirst);
    QFETCH(int, shown);
    RoamingReceiver page;
    // Answers are handed out in call order: the first send gets auto, the second manual.
    cloud->setResponses(QStringLiteral("getRoamingMode"),
                        {{true, {{QStringLiteral("roamingmode"), QStringLiteral("auto")}}},
                         {true, {{QStringLiteral("roamingmode"), QStringLiteral("manual")}}}});
    QVERIFY(page.request.send(&page));
    QVERIFY(page.request.send(&page));
    QCOMPARE(cloud->heldReplyCount(), 2);

    if (newestFirst) {
        // Index 1 is the second held reply, the answer to the newer request.
        cloud->releaseReply(1);
        QTRY_COMPARE(page.accepted, 1);
    }
    cloud->releaseAllReplies();
    QTRY_VERIFY(cloud->heldReplyCount() == 0);
    // Gives a stale reply the chance to arrive; without this the counts could be checked too
    // early.
    QCoreApplication::processEvents();
    QCOMPARE(page.accepted, shown);
    // Off in both rows: manual is the newer answer, and an auto taken after it would turn this on.
    QCOMPARE(page.on, false);
    QVERIFY(!page.request.isPending());
}

void tst_KRoamingModeRequest::userChangeDropsPendingReply()
{
    RoamingReceiver page;
    cloud->setResponse(QStringLiteral("getRoamingMode"), true,
                       {{QStringLiteral("roamingmode"), QStringLiteral("manual")}});
    // The opposite of the scripted answer, so that a reply let through by mistake would show.
    page.on = true;
    QVERIFY(page.request.send(&page));
    page.request.forget();
    cloud->releaseAllReplies();
    QCoreApplication::processEvents();
    QCOMPARE(page.accepted, 0);
    QCOMPARE(page.on, true);

    // The next request after the change is answered as usual.
    QVERIFY(page.request.send(&page));
    cloud->releaseAllReplies();
    QTRY_COMPARE(page.accepted, 1);
    QCOMPARE(page.on, false);
}

void tst_KRoamingModeRequest::isOn_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("on");
    QTest::addRow("auto") << true << "auto" << true;
    // The match is exact, capitals included, and a failed request counts as off even when it
    // carries auto.
    QTest::addRow("capitalised") << true << "Auto" << false;
    QTest::addRow("manual") << true << "manual" << false;
    QTest::addRow("missing") << true << QString() << false;
    QTest::addRow("failed request") << false << "auto" << false;
}

void tst_KRoamingModeRequest::isOn()
{
    QFETCH(bool, ok);
    QFETCH(QString, mode);
    QFETCH(bool, on);
    KRpcResponse response;
    // A null mode stands for a reply without the key, not for one with an empty value.
    if (!mode.isNull())
        response.insert(QStringLiteral("roamingmode"), mode);
    QCOMPARE(KRoamingModeRequest::isOn(ok, response), on);
}

void tst_KRoamingModeRequest::noServiceSendsNothing()
{
    // Takes away the service that init set. send then returns false and leaves nothing waiting, so
    // even a reply with an empty id is refused.
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    RoamingReceiver page;
    QVERIFY(!page.request.send(&page));
    QVERIFY(!page.request.isPending());
    QVERIFY(!page.request.accept(QString()));
}

// Each row is a script, one step per word; R stands for KRoamingModeRequest::kMaxRetries:
//   send        the page asks for the mode (the host holds every answer)
//   forget      the user changes the switch
//   quiet=N     once no repeat is due any more, N requests have gone out in all
//   answer=I    the answer to request I (0 the first, "last" the newest) arrives
//   accepted=N  the page has shown N answers
//   pending=B   a request is still unanswered
void tst_KRoamingModeRequest::lostAnswerIsAskedForAgain_data()
{
    QTest::addColumn<QString>("script");
    QTest::addRow("unanswered: asked again a bounded number of times, a repeat's answer counts")
        << "send quiet=1+R pending=1 answer=last accepted=1 pending=0";
    QTest::addRow("answered in time: no repeat") << "send answer=0 accepted=1 quiet=1 pending=0";
    QTest::addRow("a newer request takes the repeats over") << "send send quiet=2+R";
    QTest::addRow("repeats used up, then a new request is repeated again")
        << "send quiet=1+R send quiet=2+2R pending=1";
    QTest::addRow("a change of the switch stops the repeats") << "send forget quiet=1 pending=0";
    QTest::addRow("after a change, the next request is repeated")
        << "send forget send quiet=2+R answer=0 accepted=0 answer=last accepted=1";
}

// A host that loses answers: what goes out again, and which answers count.
void tst_KRoamingModeRequest::lostAnswerIsAskedForAgain()
{
    QFETCH(QString, script);
    RoamingReceiver page;
    // Repeats at once: the test waits for them to end, never for a time.
    page.request.setRetryInterval(1);
    const KRpcResponse autoMode({{QStringLiteral("roamingmode"), QStringLiteral("auto")}});
    const auto number = [](const QString& text) {
        int total = 0;
        const QStringList terms = text.split(QLatin1Char('+'));
        for (const QString& term : terms) {
            if (term.endsWith(QLatin1Char('R')))
                total += (term.size() > 1 ? term.chopped(1).toInt() : 1) * KRoamingModeRequest::kMaxRetries;
            else
                total += term.toInt();
        }
        return total;
    };
    const QStringList words = script.split(QLatin1Char(' '));
    for (const QString& word : words) {
        const QString value = word.section(QLatin1Char('='), 1);
        if (word == QLatin1String("send")) {
            QVERIFY(page.request.send(&page));
        } else if (word == QLatin1String("forget")) {
            page.request.forget();
        } else if (word.startsWith(QLatin1String("quiet="))) {
            QTRY_VERIFY2(!page.request.isRetryScheduled(), qPrintable(word));
            QCOMPARE(cloud->callCount(QStringLiteral("getRoamingMode")), number(value));
        } else if (word.startsWith(QLatin1String("answer="))) {
            const QList<KScriptedCloudService::Call> calls = cloud->callsOf(QStringLiteral("getRoamingMode"));
            const int index = value == QLatin1String("last") ? calls.size() - 1 : value.toInt();
            QVERIFY2(index >= 0 && index < calls.size(), qPrintable(word));
            // Straight into the slot, as a host answers: no event loop between the steps.
            page.onGetRoamingMode(true, calls.at(index).taskId, autoMode);
        } else if (word.startsWith(QLatin1String("accepted="))) {
            QCOMPARE(page.accepted, value.toInt());
        } else if (word.startsWith(QLatin1String("pending="))) {
            QCOMPARE(page.request.isPending(), value == QLatin1String("1"));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + word));
        }
    }
}

void tst_KRoamingModeRequest::lostServiceDropsTheRequestInFlight()
{
    RoamingReceiver page;
    cloud->setResponse(QStringLiteral("getRoamingMode"), true,
                       {{QStringLiteral("roamingmode"), QStringLiteral("auto")}});
    QVERIFY(page.request.send(&page));
    // The service goes (a lost connection) and the page asks again: the answer to the
    // earlier question no longer stands for the state.
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    QVERIFY(!page.request.send(&page));
    QVERIFY(!page.request.isPending());
    // The service object still exists although the application no longer has it, so the old answer
    // can be released and has to be refused.
    cloud->releaseAllReplies();
    QTRY_VERIFY(cloud->heldReplyCount() == 0);
    QCoreApplication::processEvents();
    QCOMPARE(page.accepted, 0);
    QCOMPARE(page.on, false);
}

SAVRIX_TEST_MAIN(tst_KRoamingModeRequest)
#include "tst_kroamingmoderequest.moc"
