/*
 * Checks the two ways a KFloatTips window can go away: a plain close request is refused without a
 * signal, while its own button hides it and emits closeTips once. Each window is a child of a
 * local widget, which deletes it at the end of the test, and each test ends by checking that no
 * top-level window is still visible.
 */
#include "host/klitestyle.h"
#include "host/standin/klitestyleseams.h"
#include "host/klitewidgets.h"
#include "tests/common/modalhelper.h"
#include "tests/common/savrixtestmain.h"
#include "widgets/kfloattips.h"

#include <QSignalSpy>
#include <QtTest>

class tst_KFloatTips : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { orbalis::standin::setDpiOverride(1.0); }
    void closeRequestIsIgnored();
    void ownButtonHidesAndAsksToCancel();
};

void tst_KFloatTips::closeRequestIsIgnored()
{
    QWidget owner;
    auto* tips = new KFloatTips(&owner);
    QSignalSpy spy(tips, &KFloatTips::closeTips);
    tips->show();
    QVERIFY(QTest::qWaitForWindowExposed(tips));
    QVERIFY(tips->isWindow());
    // close() returns false when the widget ignores the close event.
    QVERIFY(!tips->close());
    QVERIFY(tips->isVisible());
    QCOMPARE(spy.count(), 0);
    // Its owner can still take it away.
    tips->hide();
    QVERIFY(ModalAnswer::visibleTopLevels().isEmpty());
}

void tst_KFloatTips::ownButtonHidesAndAsksToCancel()
{
    QWidget owner;
    auto* tips = new KFloatTips(&owner);
    // Remembered before the click, to show that cancelling leaves the text as it was.
    const QString waiting = tips->labelText();
    QVERIFY(!waiting.isEmpty());
    auto* button = tips->findChild<KLiteButton*>(QStringLiteral("closeButton"));
    QVERIFY(button);
    QVERIFY(!button->accessibleName().isEmpty());
    QSignalSpy spy(tips, &KFloatTips::closeTips);

    tips->show();
    QVERIFY(QTest::qWaitForWindowExposed(tips));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!tips->isVisible());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(tips->labelText(), waiting);
    QVERIFY(ModalAnswer::visibleTopLevels().isEmpty());
}

SAVRIX_TEST_MAIN(tst_KFloatTips)
#include "tst_kfloattips.moc"
