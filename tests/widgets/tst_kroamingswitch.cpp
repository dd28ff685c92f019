/*
 * Clicks a KRoamingSwitch while a scripted cloud holds back its replies, then checks what the
 * answer to the confirmation question does to the switch, the cloud calls and the recorded events.
 * RoamingPage joins the two sides: state changes go in through applyUserChange and cloud replies
 * through onGetRoamingMode. init installs a new cloud for each data row and cleanup takes it out
 * again. The helper that answers the question has to be set up before the click, because the click
 * returns only after the question is closed.
 */
#include "host/kcoreapplication.h"
#include "host/standin/kdcinfoseams.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/kdcinfo.h"
#include "host/klitestyle.h"
#include "host/standin/kscriptedcloudservice.h"
#include "tests/common/modalhelper.h"
#include "tests/common/savrixtestmain.h"
#include "widgets/kroamingswitch.h"
#include "widgets/ktipsdialog.h"

#include <QAbstractButton>
#include <QtTest>

// Stands for a page: names the reply slot and hands the user's toggles to the switch.
class RoamingPage : public QWidget
{
    Q_OBJECT
public:
    RoamingPage() : roaming(new KRoamingSwitch(QStringLiteral("test_page"), this))
    {
        // QCheckBox emits stateChanged for changes made by code too, not just for clicks;
        // everyOffClickAsks expects that setOn(true) still sends no changeRoamingMode.
        connect(roaming, &QCheckBox::stateChanged, this, [this] { roaming->applyUserChange(); });
    }
    KRoamingSwitch* roaming;

public Q_SLOTS:
    void onGetRoamingMode(bool bOk, const QString& taskId, const KRpcResponse& reponse)
    {
        roaming->takeReply(bOk, taskId, reponse);
    }
};

class tst_KRoamingSwitch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void replyDuringQuestionKeepsTheAnswer_data();
    void replyDuringQuestionKeepsTheAnswer();
    void everyOffClickAsks_data();
    void everyOffClickAsks();

private:
    // Declared before the cloud, so implicit destruction also runs in cleanup's order: cloud
    // first, profile last.
    std::unique_ptr<SavrixTestProfile> profile;
    std::unique_ptr<KScriptedCloudService> cloud;
};

void tst_KRoamingSwitch::init()
{
    profile.reset(new SavrixTestProfile);
    cloud.reset(new KScriptedCloudService);
    cloud->setSignedIn(true);
    // Replies wait for releaseAllReplies, which lets a test pick the moment at which one arrives.
    cloud->setHoldReplies(true);
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), cloud.get());
    orbalis::standin::clearEvents(KCoreApplication::getDcInfo());
}

void tst_KRoamingSwitch::cleanup()
{
    // The application was given a raw pointer, so it is taken back before the cloud is destroyed.
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    cloud.reset();
    profile.reset();
}

void tst_KRoamingSwitch::replyDuringQuestionKeepsTheAnswer_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("lateMode");
    QTest::addColumn<bool>("switchedOff");
    // Each late mode contradicts its answer, so a reply that won over the user would flip the
    // expected state.
    QTest::addRow("still close, late auto") << 5 << QStringLiteral("auto") << true;
    QTest::addRow("keep open, late manual") << 4 << QStringLiteral("manual") << false;
}

// The answer to a request sent before the user untick arrives while the question is open:
// it must not overrule what the user answers.
void tst_KRoamingSwitch::replyDuringQuestionKeepsTheAnswer()
{
    QFETCH(int, answer);
    QFETCH(QString, lateMode);
    QFETCH(bool, switchedOff);
    RoamingPage page;
    page.show();
    page.roaming->setOn(true);
    cloud->setResponse(QStringLiteral("getRoamingMode"), true, {{QStringLiteral("roamingmode"), lateMode}});
    QVERIFY(page.roaming->requestMode(&page));

    auto question = ModalAnswer::answerWith([&](QWidget* w) {
        auto* tips = qobject_cast<KTipsDialog*>(w);
        if (!tips)
            return false;
        // The held reply is delivered here, inside the open question and before its button is
        // pressed; clicking first would leave nothing to overrule.
        cloud->releaseAllReplies();
        QCoreApplication::processEvents();
        qobject_cast<QAbstractButton*>(tips->buttonsOfRole(answer).constFirst())->click();
        return true;
    });
    QTest::mouseClick(page.roaming, Qt::LeftButton);
    QVERIFY(question->answered());
    // Gives anything still queued when the question closed a chance to touch the switch before it
    // is checked.
    QCoreApplication::processEvents();

    QCOMPARE(page.roaming->isChecked(), !switchedOff);
    QCOMPARE(page.roaming->text(), switchedOff ? QStringLiteral("Turn on synchronization") : QStringLiteral("Opened"));
    const QList<KScriptedCloudService::Call> changes = cloud->callsOf(QStringLiteral("changeRoamingMode"));
    QList<orbalis::standin::DcEvent> switches;
    const auto events = orbalis::standin::events(KCoreApplication::getDcInfo());
    for (const orbalis::standin::DcEvent& event : events) {
        // Other events may be recorded as well, so only this name is counted.
        if (event.name == QLatin1String("vas_backupcenter_switch"))
            switches.append(event);
    }
    if (switchedOff) {
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).args, QStringList{QStringLiteral("manual")});
        QCOMPARE(switches.size(), 1);
        QCOMPARE(switches.at(0).fields.value("status"), QStringLiteral("close"));
        QCOMPARE(switches.at(0).fields.value("position"), QStringLiteral("test_page"));
    } else {
        QVERIFY(changes.isEmpty());
        QVERIFY(switches.isEmpty());
    }
}

void tst_KRoamingSwitch::everyOffClickAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addRow("keep open") << 4;
    QTest::addRow("close button") << 0;
}

// Declined, the switch is on again, and the next off-click asks again.
void tst_KRoamingSwitch::everyOffClickAsks()
{
    QFETCH(int, answer);
    RoamingPage page;
    page.show();
    page.roaming->setOn(true);
    // A switch that remembered the first refusal would pass round 0 and fail to ask in round 1.
    for (int round = 0; round < 2; ++round) {
        auto question = ModalAnswer::answerTips(answer);
        QTest::mouseClick(page.roaming, Qt::LeftButton);
        QVERIFY2(question->answered(), qPrintable(QStringLiteral("round %1").arg(round)));
        QVERIFY(page.roaming->isChecked());
        QCOMPARE(page.roaming->text(), QStringLiteral("Opened"));
    }
    QCOMPARE(cloud->callCount(QStringLiteral("changeRoamingMode")), 0);
}

SAVRIX_TEST_MAIN(tst_KRoamingSwitch)
#include "tst_kroamingswitch.moc"
