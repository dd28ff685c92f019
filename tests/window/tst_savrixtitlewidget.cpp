/*
 * Sends mouse events and clicks to the title bar and its buttons and checks which signals come
 * out. Events on the bar itself have to be passed on as the same object, while a click on a button
 * has to raise one window signal and no other. Each test builds its own title widget, so there is
 * no shared state and no order between the tests.
 */
#include "window/savrixtitlewidget.h"

#include "widgets/savrixiconbutton.h"
#include "widgets/savrixpictextbutton.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "tests/common/savrixtestmain.h"

class tst_SavrixTitleWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void forwardsMouseEvents_data();
    void forwardsMouseEvents();
    void buttonsForwardTheirClicks_data();
    void buttonsForwardTheirClicks();
    void backButtonClicksOnlyWhileActive_data();
    void backButtonClicksOnlyWhileActive();
    void iconButtonsHaveAccessibleNames();
};

void tst_SavrixTitleWidget::forwardsMouseEvents_data()
{
    // Held as an int so that it can be compared directly with the keys of the map that notes the
    // received events.
    QTest::addColumn<int>("type");
    QTest::addRow("press") << int(QEvent::MouseButtonPress);
    QTest::addRow("move") << int(QEvent::MouseMove);
    QTest::addRow("release") << int(QEvent::MouseButtonRelease);
}

void tst_SavrixTitleWidget::forwardsMouseEvents()
{
    QFETCH(int, type);
    SavrixTitleWidget title(nullptr);
    // Large enough for the point (200, 20) used below to lie on the bar.
    title.resize(700, 42);

    // QSignalSpy cannot hold a QMouseEvent*, so the receivers note what they were handed.
    QMap<int, QMouseEvent*> seen;
    // Each signal is noted under the event type it stands for, so a press passed on as a move
    // would show up as a wrong key.
    connect(&title, &SavrixTitleWidget::titleMousePress, this,
            [&](QMouseEvent* e) { seen.insert(QEvent::MouseButtonPress, e); });
    connect(&title, &SavrixTitleWidget::titleMouseMove, this,
            [&](QMouseEvent* e) { seen.insert(QEvent::MouseMove, e); });
    connect(&title, &SavrixTitleWidget::titleMouseRelease, this,
            [&](QMouseEvent* e) { seen.insert(QEvent::MouseButtonRelease, e); });

    // A move is not caused by a button, so its button is NoButton. The left button is still listed
    // as held, which makes the move a drag.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(QEvent::Type(type), QPointF(200, 20), title.mapToGlobal(QPoint(200, 20)),
                      button, Qt::LeftButton, Qt::NoModifier);
    // Sent, not posted: the event lives on the stack, and a posted one would be deleted by the
    // event queue. The receivers have run by the time this returns.
    QApplication::sendEvent(&title, &event);

    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.firstKey(), type);
    // Compares addresses, so a copy would fail. Receivers get the original event and can accept or
    // ignore it.
    QCOMPARE(seen.first(), &event);
}

void tst_SavrixTitleWidget::buttonsForwardTheirClicks_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QByteArray>("signal");
    // The signals are stored as SIGNAL() text, which fits in a data column and can be given to
    // QSignalSpy directly.
    QTest::addRow("minimise") << QStringLiteral("minimizeButton")
                              << QByteArray(SIGNAL(minisizeWindow()));
    QTest::addRow("close") << QStringLiteral("closeButton") << QByteArray(SIGNAL(closeWindow()));
}

void tst_SavrixTitleWidget::buttonsForwardTheirClicks()
{
    QFETCH(QString, buttonName);
    QFETCH(QByteArray, signal);
    SavrixTitleWidget title(nullptr);
    // Watches the signal named by the row, next to separate spies on all three signals that are
    // counted below.
    QSignalSpy wanted(&title, signal.constData());
    QSignalSpy minimise(&title, &SavrixTitleWidget::minisizeWindow);
    QSignalSpy close(&title, &SavrixTitleWidget::closeWindow);
    QSignalSpy back(&title, &SavrixTitleWidget::backBtnClicked);

    auto* button = title.findChild<SavrixIconButton*>(buttonName);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(wanted.count(), 1);
    // The wanted signal is one of these three, so a sum of 1 proves that the other two stayed
    // silent. If closing also minimised, the sum would be 2.
    QCOMPARE(minimise.count() + close.count() + back.count(), 1);
}

void tst_SavrixTitleWidget::backButtonClicksOnlyWhileActive_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("clicks");
    QTest::addRow("active") << true << 1;
    QTest::addRow("inactive") << false << 0;
}

void tst_SavrixTitleWidget::backButtonClicksOnlyWhileActive()
{
    QFETCH(bool, active);
    QFETCH(int, clicks);
    SavrixTitleWidget title(nullptr);
    // The button is reached through a member of the title widget, so a null pointer ends the test
    // here before it is used.
    QVERIFY(title.backBtn);
    title.backBtn->setText(QStringLiteral("Back"));
    // The same click is sent in both rows; the active flag alone decides whether it becomes a
    // signal.
    title.backBtn->setActive(active);
    QSignalSpy back(&title, &SavrixTitleWidget::backBtnClicked);

    QTest::mouseClick(title.backBtn, Qt::LeftButton);

    QCOMPARE(back.count(), clicks);
}

void tst_SavrixTitleWidget::iconButtonsHaveAccessibleNames()
{
    SavrixTitleWidget title(nullptr);
    auto* minimise = title.findChild<SavrixIconButton*>(QStringLiteral("minimizeButton"));
    auto* close = title.findChild<SavrixIconButton*>(QStringLiteral("closeButton"));
    QVERIFY(minimise && close);
    // These buttons show only an icon, so the accessible name is what a screen reader has to
    // announce.
    QVERIFY(!minimise->accessibleName().isEmpty());
    QVERIFY(!close->accessibleName().isEmpty());
    // Two equal names would leave a screen reader user unable to tell minimising from closing.
    QVERIFY(minimise->accessibleName() != close->accessibleName());
}

SAVRIX_TEST_MAIN(tst_SavrixTitleWidget)
#include "tst_savrixtitlewidget.moc"
