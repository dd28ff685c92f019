/*
 * Checks which page a card shows after setState, and that a click on its inner button comes out as
 * the card's own clicked signal. The state test is driven by a table: QtTest calls setState_data
 * first, then runs setState once for each row on a fresh card.
 */
#include "host/klitestyle.h"
#include "host/standin/klitestyleseams.h"
#include "tests/common/savrixtestmain.h"
#include "widgets/savrixtextbuttonex.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class tst_SavrixTextButtonEx : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { orbalis::standin::setDpiOverride(1.0); }
    void setState_data();
    void setState();
    void buttonClickIsForwarded();
};

void tst_SavrixTextButtonEx::setState_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("page");
    QTest::addRow("1 shows the started mark") << 0 << 1 << 1;
    QTest::addRow("0 shows the button again") << 1 << 0 << 0;
    // The value 2 is tried from both pages, since a single row would also pass if 2 always led to
    // that one page.
    QTest::addRow("2 keeps the button") << 0 << 2 << 0;
    QTest::addRow("2 keeps the started mark") << 1 << 2 << 1;
    QTest::addRow("-1 keeps the started mark") << 1 << -1 << 1;
}

void tst_SavrixTextButtonEx::setState()
{
    QFETCH(int, start);
    QFETCH(int, requested);
    QFETCH(int, page);
    SavrixTextButtonEx card;
    QCOMPARE(card.currentState(), 0);
    card.setState(start);
    card.setState(requested);
    QCOMPARE(card.currentState(), page);
}

void tst_SavrixTextButtonEx::buttonClickIsForwarded()
{
    SavrixTextButtonEx card;
    card.setButtonText(QStringLiteral("Open"));
    QSignalSpy spy(&card, &SavrixTextButtonEx::clicked);
    // Found by its object name, so renaming the inner button makes this null and ends the test at
    // the check below.
    auto* button = card.findChild<QPushButton*>(QStringLiteral("button"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Open"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

SAVRIX_TEST_MAIN(tst_SavrixTextButtonEx)
#include "tst_savrixtextbuttonex.moc"
