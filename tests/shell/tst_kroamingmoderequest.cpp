/*
 * Tests KRoamingModeRequest, which sends getRoamingMode to the cloud service and decides which
 * replies may still be shown. A RoamingReceiver sends through its request, the scripted service
 * holds the reply until the test releases it, and the reply slot then asks accept before it reads
 * the mode with isOn. Holding replies lets a test choose their order, or change the state while
 * one is under way. Delivery goes through the event loop, so a test must run it before checking
 * what arrived, above all before checking that nothing did.
 */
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

// A host that loses the answer: asked again a bounded number of times, and the answer to a
// repeat still counts.
void tst_KRoamingModeRequest::lostAnswerIsAskedForAgain()
{
    RoamingReceiver page;
    cloud->setResponse(QStringLiteral("getRoamingMode"), true,
                       {{QStringLiteral("roamingmode"), QStringLiteral("auto")}});
    QVERIFY(page.request.send(&page));
    // The first request plus its repeats. With 2 repeats, for example, this would be 3 and the
    // wait below would last up to 4 intervals.
    const int most = 1 + KRoamingModeRequest::kMaxRetries;
    QTRY_COMPARE_WITH_TIMEOUT(cloud->callCount(QStringLiteral("getRoamingMode")), most,
                              (most + 1) * KRoamingModeRequest::kRetryMs);
    // Longer than one retry interval, so a repeat beyond the limit would show up in the count.
    QTest::qWait(KRoamingModeRequest::kRetryMs + 500);
    QCOMPARE(cloud->callCount(QStringLiteral("getRoamingMode")), most);
    QVERIFY(page.request.isPending());
    // The last held reply, at index most - 1, belongs to the final repeat. The request is still
    // pending after the repeats ran out, so this answer counts.
    QVERIFY(cloud->releaseReply(most - 1));
    QTRY_COMPARE(page.accepted, 1);
    QVERIFY(page.on);
    QVERIFY(!page.request.isPending());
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
