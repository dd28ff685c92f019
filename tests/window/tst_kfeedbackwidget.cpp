/*
 * Checks how the feedback link builds its web address and where it opens it: in the browser when
 * nobody is signed in, through the cloud service otherwise. The address tests parse the result
 * back into name and value pairs, so they compare what a server would read and not one particular
 * escaping. initTestCase() stores the configured base address before anything asks for it. init()
 * empties the event log and cleanup() removes the cloud service, so every test starts signed out.
 */
#include "window/kfeedbackwidget.h"

#include "host/kcoreapplication.h"
#include "host/standin/kdcinfoseams.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/kdcinfo.h"
#include "host/ksettings.h"
#include "recordingcloudservice.h"
#include "urlrecorder.h"

#include <QTest>

#include "tests/common/savrixtestmain.h"

namespace {
using Items = QList<QPair<QString, QString>>;

// The five pairs in the order the address has to carry them; comparing lists makes the order
// count. Only the product name is translated.
Items feedbackItems(const QString& version, const QString& channel)
{
    return {{QStringLiteral("product_name"), KFeedbackWidget::tr("backupcenter")},
            {QStringLiteral("app_type"), QStringLiteral("client")},
            {QStringLiteral("app_name"), QStringLiteral("backup_center")},
            {QStringLiteral("app_version"), version},
            {QStringLiteral("app_dist"), channel}};
}

// The query as a web form reads it: "&" and "=" delimit, "+" is a space, then %XX.
Items queryItems(const QUrl& url)
{
    Items items;
    // Kept encoded until after the split. Decoded too early, the value "a&b=c#d" would fall apart
    // at its own "&".
    const QString query = url.query(QUrl::FullyEncoded);
    const auto pairs = query.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString& pair : pairs) {
        const int eq = pair.indexOf(QLatin1Char('='));
        const auto decode = [](QString part) {
            // The plus signs are replaced before the percent decoding. In the other order
            // "beta%2B1" would first become "beta+1" and then wrongly "beta 1".
            return QUrl::fromPercentEncoding(part.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
        };
        // Without "=" the index is -1, for which left() returns the whole part: the name is kept
        // and the value is empty. Only the first "=" separates, so later ones stay in the value.
        items.append({decode(pair.left(eq)), eq < 0 ? QString() : decode(pair.mid(eq + 1))});
    }
    return items;
}

// Picks out the button events in log order, so other events in the same log do not disturb the
// counts.
QList<orbalis::standin::DcEvent> buttonEvents()
{
    QList<orbalis::standin::DcEvent> found;
    const auto eventList = orbalis::standin::events(KCoreApplication::getDcInfo());
    for (const orbalis::standin::DcEvent& event : eventList) {
        if (event.name == QLatin1String("vas_backupcenter_button"))
            found.append(event);
    }
    return found;
}

// Has a query of its own, so the configured case also covers adding pairs behind an existing one.
const char kConfiguredUrl[] = "https://feedback.test.example/form?lang=en";
} // namespace

class tst_KFeedbackWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void addressEncodesEachValue_data();
    void addressEncodesEachValue();
    void addressComesFromTheSetting();
    void pressOpensBeforeRelease_data();
    void pressOpensBeforeRelease();
    void signedInUserOpensThroughTheCloudService();

private:
    RecordingCloudService cloud;
};

void tst_KFeedbackWidget::initTestCase()
{
    QVERIFY(orbalis::standin::coreApp());
    // The address is built once per process, so the setting has to be there first.
    KPluginsSettings settings;
    settings.setValue(QStringLiteral("savrix/feedbackurl"), QString::fromLatin1(kConfiguredUrl));
    // Writes the value out, so that a settings object created elsewhere finds it.
    settings.sync();
}

void tst_KFeedbackWidget::init()
{
    orbalis::standin::clearEvents(KCoreApplication::getDcInfo());
}

void tst_KFeedbackWidget::cleanup()
{
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    cloud.user = UserInfo();
    cloud.calls.clear();
}

void tst_KFeedbackWidget::addressEncodesEachValue_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("channel");
    // Pairs that the base address already carries and that must come ahead of the five added ones.
    QTest::addColumn<Items>("before");
    QTest::addRow("plain values") << QStringLiteral("https://fb.example/backup")
                                  << QStringLiteral("12.1.0.1") << QStringLiteral("stable")
                                  << Items();
    // Left unescaped, the "&" would start a new pair, the "#" would begin a fragment, and the "+"
    // would be read as a space.
    QTest::addRow("delimiters in values")
        << QStringLiteral("https://fb.example/backup") << QStringLiteral("12.1 beta+1")
        << QStringLiteral("a&b=c#d") << Items();
    QTest::addRow("percent and non-Latin text")
        << QStringLiteral("https://fb.example/backup") << QStringLiteral("100%")
        << QStringLiteral("渠道 一") << Items();
    // The "%2B" already in the base must not be escaped a second time: it has to read back as
    // "a+b", not as "a%2Bb".
    QTest::addRow("base with its own query")
        << QStringLiteral("https://fb.example/backup?lang=zh-CN&src=a%2Bb")
        << QStringLiteral("12") << QStringLiteral("x")
        << Items{{QStringLiteral("lang"), QStringLiteral("zh-CN")},
                 {QStringLiteral("src"), QStringLiteral("a+b")}};
}

void tst_KFeedbackWidget::addressEncodesEachValue()
{
    QFETCH(QString, base);
    QFETCH(QString, version);
    QFETCH(QString, channel);
    QFETCH(Items, before);

    const QString address = KFeedbackWidget::buildFeedbackAddress(base, version, channel);
    // Strict parsing rejects a malformed address, where the default mode would quietly repair it
    // and hide a missing escape.
    const QUrl url(address, QUrl::StrictMode);
    QVERIFY2(url.isValid(), qPrintable(address));
    // A "#" that slipped through would move the rest of the query into the fragment.
    QVERIFY(url.fragment().isEmpty());
    QCOMPARE(url.host(), QStringLiteral("fb.example"));
    QCOMPARE(url.path(), QStringLiteral("/backup"));
    QCOMPARE(queryItems(url), before + feedbackItems(version, channel));
}

void tst_KFeedbackWidget::addressComesFromTheSetting()
{
    const QUrl url(KFeedbackWidget::feedbackAddress());
    // Removing the query takes away both the configured "lang" and the added pairs, which are
    // compared separately below.
    QCOMPARE(url.adjusted(QUrl::RemoveQuery), QUrl(QStringLiteral("https://feedback.test.example/form")));
    const Items expected = Items{{QStringLiteral("lang"), QStringLiteral("en")}}
        + feedbackItems(KDcInfoCDetail::getVersion(), KDcInfoCDetail::getMC());
    QCOMPARE(queryItems(url), expected);
}

void tst_KFeedbackWidget::pressOpensBeforeRelease_data()
{
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<int>("stateAfter");
    // The link is 54 by 24 pixels, so (20, 12) lies inside it and (200, 12) well to its right.
    QTest::addRow("released inside") << QPoint(20, 12) << 1;
    QTest::addRow("released outside") << QPoint(200, 12) << 0;
}

void tst_KFeedbackWidget::pressOpensBeforeRelease()
{
    QFETCH(QPoint, releaseAt);
    QFETCH(int, stateAfter);
    // Created before the press so that it receives the address when the link opens it.
    UrlRecorder browser;
    KFeedbackWidget link(nullptr);
    link.resize(54, 24);

    QTest::mousePress(&link, Qt::LeftButton, Qt::NoModifier, QPoint(20, 12));
    // Checked before any release is sent: the page opens on the press itself.
    QCOMPARE(browser.opened, QList<QUrl>{QUrl(KFeedbackWidget::feedbackAddress())});
    QCOMPARE(link.currentState(), 2);
    const QList<orbalis::standin::DcEvent> events = buttonEvents();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().fields.value(QStringLiteral("name")), QStringLiteral("feedback"));
    // No cloud service is installed in this test, so the event reports a user who is not logged
    // in.
    QCOMPARE(events.first().fields.value(QStringLiteral("role")), QStringLiteral("NoLogin"));

    QTest::mouseRelease(&link, Qt::LeftButton, Qt::NoModifier, releaseAt);
    QCOMPARE(link.currentState(), stateAfter);
    // Still one address: the release changes the state but must not open the page again.
    QCOMPARE(browser.opened.size(), 1);
}

void tst_KFeedbackWidget::signedInUserOpensThroughTheCloudService()
{
    cloud.signIn(QStringLiteral("Ann"));
    // Needed before openFeedback(), which chooses the way to open the page by whether a user is
    // signed in.
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), &cloud);
    UrlRecorder browser;
    KFeedbackWidget link(nullptr);

    link.openFeedback();

    QVERIFY(browser.opened.isEmpty());
    QCOMPARE(cloud.calls.size(), 1);
    QCOMPARE(cloud.calls.first().args, QStringList{KFeedbackWidget::feedbackAddress()});
    QCOMPARE(buttonEvents().constFirst().fields.value(QStringLiteral("role")), QStringLiteral("Login"));
}

SAVRIX_TEST_MAIN(tst_KFeedbackWidget)
#include "tst_kfeedbackwidget.moc"
