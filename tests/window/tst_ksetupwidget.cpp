/*
 * Clicks the settings button and checks the signal sent, the page event reported, the button's
 * selected look, the cursor and the pixels at its corners. One enabled flag governs the click, the
 * look and the cursor, so the tests set it both at construction and later. The event reporter and
 * the scale are shared by the whole process: init() empties the event log, and cleanup() switches
 * the reporter back on and resets the scale for the next test.
 */
#include "window/ksetupwidget.h"

#include "host/kcoreapplication.h"
#include "host/standin/kdcinfoseams.h"
#include "host/standin/klitestyleseams.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/kdcinfo.h"
#include "host/klitestyle.h"
#include "widgets/savrixbutton.h"

#include <QSignalSpy>
#include <QTest>

#include "tests/common/savrixtestmain.h"

namespace {
// Gives an empty list when there is no collector, the same result as when nothing was reported. A
// test that expects no event therefore has to make sure first that a collector exists.
QList<orbalis::standin::DcEvent> pageEvents()
{
    QList<orbalis::standin::DcEvent> found;
    if (KDcInfoC* collector = KCoreApplication::getDcInfo()) {
        const auto eventList = orbalis::standin::events(collector);
        for (const orbalis::standin::DcEvent& event : eventList) {
            if (event.name == QLatin1String("vas_backupcenter_page"))
                found.append(event);
        }
    }
    return found;
}
} // namespace

class tst_KSetupWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void clickOpensSettingsOnlyWhileEnabled_data();
    void clickOpensSettingsOnlyWhileEnabled();
    void clickWithoutReporterStillOpensSettings();
    void disablingSelectsTheButton();
    void buttonCornersAreRoundAtEveryScale_data();
    void buttonCornersAreRoundAtEveryScale();
};

void tst_KSetupWidget::init()
{
    // The log outlives a single test, and events from an earlier row would spoil the exact counts.
    if (KDcInfoC* collector = KCoreApplication::getDcInfo())
        orbalis::standin::clearEvents(collector);
}

void tst_KSetupWidget::cleanup()
{
    // Runs even when a check has failed, so a test that switched the reporter off cannot affect
    // those that follow.
    if (KCoreApplication* app = orbalis::standin::coreApp())
        orbalis::standin::setDcInfoEnabled(app, true);
    orbalis::standin::setDpiOverride(0);
}

void tst_KSetupWidget::clickOpensSettingsOnlyWhileEnabled_data()
{
    QTest::addColumn<bool>("constructedEnabled");
    QTest::addColumn<int>("change"); // -1 none, 0 disable, 1 enable
    QTest::addColumn<bool>("opens");
    QTest::addRow("enabled") << true << -1 << true;
    QTest::addRow("settings page shown") << true << 0 << false;
    QTest::addRow("constructed disabled") << false << -1 << false;
    // The later call wins over the constructor argument: built disabled, then enabled, the button
    // works.
    QTest::addRow("enabled again") << false << 1 << true;
}

void tst_KSetupWidget::clickOpensSettingsOnlyWhileEnabled()
{
    QFETCH(bool, constructedEnabled);
    QFETCH(int, change);
    QFETCH(bool, opens);
    // Without a collector the rows that expect no event would pass for the wrong reason.
    QVERIFY(KCoreApplication::getDcInfo());
    KSetupWidget setup(nullptr, constructedEnabled);
    // A change of -1 leaves the constructed state alone, which tests the constructor by itself; 0
    // disables and 1 enables.
    if (change >= 0)
        setup.setSetupEnabled(change == 1);
    // The expected result doubles as the expected flag, since a click has an effect exactly while
    // the widget is enabled.
    QCOMPARE(setup.isSetupEnabled(), opens);
    QSignalSpy clicked(&setup, &KSetupWidget::setupBtnClicked);

    auto* button = setup.findChild<SavrixButton*>(QStringLiteral("setupButton"));
    QVERIFY(button);
    // The click goes to the inner button, so in the disabled rows it must have no effect even when
    // it lands directly on it.
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(clicked.count(), opens ? 1 : 0);
    const QList<orbalis::standin::DcEvent> events = pageEvents();
    // Signal and report go together: a click that opens nothing must not be reported either.
    QCOMPARE(events.size(), opens ? 1 : 0);
    if (opens) {
        QCOMPARE(events.first().fields.value(QStringLiteral("pagetype")),
                 QStringLiteral("setting_page"));
        QCOMPARE(events.first().fields.value(QStringLiteral("position")),
                 QStringLiteral("setting_button"));
        QCOMPARE(events.first().fields.value(QStringLiteral("role")), QStringLiteral("NoLogin"));
    }
}

void tst_KSetupWidget::clickWithoutReporterStillOpensSettings()
{
    // Switched off before the widget exists, so neither its construction nor the click has a
    // reporter to use.
    orbalis::standin::setDcInfoEnabled(orbalis::standin::coreApp(), false);
    KSetupWidget setup(nullptr);
    QSignalSpy clicked(&setup, &KSetupWidget::setupBtnClicked);

    // Calls the slot directly, without any button handling. The signal has to go out although
    // there is nothing to report to.
    setup.onSetupBtnClicked();

    QCOMPARE(clicked.count(), 1);
}

void tst_KSetupWidget::disablingSelectsTheButton()
{
    KSetupWidget setup(nullptr);
    auto* button = setup.findChild<SavrixButton*>(QStringLiteral("setupButton"));
    QVERIFY(button);
    // Selected is the reverse of enabled: the button looks selected while clicks are ignored, as
    // on the settings page itself.
    QCOMPARE(button->isSelected(), false);
    QCOMPARE(setup.cursor().shape(), Qt::PointingHandCursor);

    setup.setSetupEnabled(false);
    QCOMPARE(button->isSelected(), true);
    QCOMPARE(setup.cursor().shape(), Qt::ArrowCursor);

    // Enabling again has to restore both the look and the cursor, not just the flag.
    setup.setSetupEnabled(true);
    QCOMPARE(button->isSelected(), false);
    QCOMPARE(setup.cursor().shape(), Qt::PointingHandCursor);
}

void tst_KSetupWidget::buttonCornersAreRoundAtEveryScale_data()
{
    QTest::addColumn<double>("scale");
    QTest::addRow("scale 1") << 1.0;
    // 96 dpi shown at 100 dpi: the radius rounds up past half the button's height.
    QTest::addRow("scale 1.04") << 100.0 / 96.0;
    QTest::addRow("scale 1.5") << 1.5;
    QTest::addRow("scale 2") << 2.0;
}

void tst_KSetupWidget::buttonCornersAreRoundAtEveryScale()
{
    QFETCH(double, scale);
    // Set before construction, so that the widget and its button are laid out at the tested scale.
    orbalis::standin::setDpiOverride(scale);
    KSetupWidget setup(nullptr);
    // The size follows the scale as well; at 1.5 it is 147 by 114 pixels.
    setup.setFixedSize(KLiteStyle::dpiScaledSize(98, 76));
    auto* button = setup.findChild<SavrixButton*>(QStringLiteral("setupButton"));
    QVERIFY(button);

    const QImage image = setup.grab().toImage();
    // geometry() is relative to the button's parent, so using it on this image relies on the
    // button being a direct child. The corners of a QRect lie on its own outermost pixels, which
    // is exactly where a square corner would show.
    const QRect frame = button->geometry();
    // Outside a rounded corner the area's own blue shows; a square corner shows the
    // button's lighter border there.
    for (const QPoint& corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft()})
        QCOMPARE(image.pixelColor(corner).name(), QStringLiteral("#5087e6"));
}

SAVRIX_TEST_MAIN(tst_KSetupWidget)
#include "tst_ksetupwidget.moc"
