/*
 * Drives SavrixIconButton and KTwoIconButton with synthetic mouse events and compares what they
 * report afterwards: state, background colour, size, tool tip and emitted signals. Qt Test calls a
 * function ending in _data first and then runs the test of the same name once for each row it
 * added. Hover is reached through the enter helper, the pressed and released states through QTest
 * mouse calls. Each test builds its own button, so the scale override is the one thing they share.
 */
#include "host/klitestyle.h"
#include "host/standin/klitestyleseams.h"
#include "tests/common/savrixtestmain.h"
#include "widgets/ktwoiconbutton.h"
#include "widgets/savrixiconbutton.h"

#include <QSignalSpy>
#include <QtTest>

class tst_SavrixIconButton : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test and is not undone, so sizes such as 24 x 12 below are
    // compared as unscaled pixels.
    void initTestCase() { orbalis::standin::setDpiOverride(1.0); }
    void releaseInsideOrOutside_data();
    void releaseInsideOrOutside();
    void backgroundPerState_data();
    void backgroundPerState();
    void iconNameSizesTheButton();
    void twoIconButtonReportsTheIconItShowed();
    void twoIconButtonSetterIsSilent();
};

// The buttons are not shown here, so no real pointer can enter them and the event has to be
// delivered by hand. sendEvent is synchronous: the hover state can be checked as soon as this
// returns.
static void enter(QWidget* w)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(w, &e);
}

void tst_SavrixIconButton::releaseInsideOrOutside_data()
{
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<int>("clicks");
    QTest::addRow("inside: hover colour, a click") << QPoint(10, 10) << 1 << QColor(Qt::green) << 1;
    QTest::addRow("outside: normal colour, no click")
        << QPoint(-5, -5) << 0 << QColor(Qt::red) << 0;
}

void tst_SavrixIconButton::releaseInsideOrOutside()
{
    QFETCH(QPoint, releaseAt);
    QFETCH(int, state);
    QFETCH(QColor, background);
    QFETCH(int, clicks);

    SavrixIconButton button;
    button.resize(20, 20);
    button.setBackgroundColors({Qt::red, Qt::green, Qt::blue});
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    // The order follows a real pointer: enter, press, release. With three colours the state number
    // matches the list index: 2 is blue while pressed, then 1 is green after a release inside, or
    // 0 is red after one outside.
    enter(&button);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(button.currentState(), 2);
    QCOMPARE(button.currentBackground(), QColor(Qt::blue));
    // The event goes straight to the button even for (-5, -5), just as a widget holding the mouse
    // grab still receives a release outside its edges.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, releaseAt);
    QCOMPARE(button.currentState(), state);
    QCOMPARE(button.currentBackground(), background);
    QCOMPARE(clicked.count(), clicks);
}

void tst_SavrixIconButton::backgroundPerState_data()
{
    QTest::addColumn<QList<QColor>>("colors");
    QTest::addColumn<QColor>("normal");
    QTest::addColumn<QColor>("hover");
    QTest::addColumn<QColor>("pressed");
    QTest::addRow("none: white") << QList<QColor>() << QColor(Qt::white) << QColor(Qt::white)
                                 << QColor(Qt::white);
    QTest::addRow("one: that colour everywhere")
        << QList<QColor>{Qt::cyan} << QColor(Qt::cyan) << QColor(Qt::cyan) << QColor(Qt::cyan);
    // With two entries there is no index 2, and the pressed colour comes from index 0: cyan, not
    // the gray of the hover state the button was in just before.
    QTest::addRow("two: pressed falls back to normal")
        << QList<QColor>{Qt::cyan, Qt::gray} << QColor(Qt::cyan) << QColor(Qt::gray)
        << QColor(Qt::cyan);
}

void tst_SavrixIconButton::backgroundPerState()
{
    QFETCH(QList<QColor>, colors);
    QFETCH(QColor, normal);
    QFETCH(QColor, hover);
    QFETCH(QColor, pressed);

    SavrixIconButton button;
    button.resize(20, 20);
    button.setBackgroundColors(colors);
    QCOMPARE(button.currentBackground(), normal);
    enter(&button);
    QCOMPARE(button.currentBackground(), hover);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(button.currentBackground(), pressed);

    // What is painted is that colour, on the rounded background.
    QImage shot(button.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before render. The sample at (10, 10)
    // is the centre of the 20 x 20 button, well away from the rounded corners.
    shot.fill(Qt::transparent);
    button.render(&shot);
    QCOMPARE(QColor(shot.pixel(10, 10)), pressed);
}

void tst_SavrixIconButton::iconNameSizesTheButton()
{
    SavrixIconButton button;
    // The positions in the list matter. The first name gives the 24 x 12 size, the empty second
    // leaves QIcon::Active without a picture, and the third supplies QIcon::Selected.
    button.setIconName(QStringLiteral("kittest-wide;;kittest-square"));
    QCOMPARE(button.size(), QSize(24, 12));
    QCOMPARE(button.iconSize(), QSize(24, 12));
    QVERIFY(button.icon().availableSizes(QIcon::Active).isEmpty());
    QVERIFY(!button.icon().availableSizes(QIcon::Selected).isEmpty());
    // A name without a picture leaves the size alone.
    button.setIconName(QStringLiteral("no-such-icon"));
    QCOMPARE(button.size(), QSize(24, 12));
    QVERIFY(button.icon().isNull());
}

void tst_SavrixIconButton::twoIconButtonReportsTheIconItShowed()
{
    KTwoIconButton button;
    // A const char* converts to bool by a standard conversion, which C++ prefers over the
    // user-defined one to QString, so a plain pair of bool and QString setters would take this
    // call as true.
    button.setFirstIcon("kittest-square"); // a literal names the icon, it is no bool
    button.setSecondIcon(QStringLiteral("kittest-wide"));
    QCOMPARE(button.sizeHint(), QSize(16, 16));
    button.resize(16, 16);
    button.firstToolTip = QStringLiteral("Expand");
    button.secondToolTip = QStringLiteral("Collapse");
    QSignalSpy spy(&button, &KTwoIconButton::iconClick);

    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(8, 8));

    // The signal carries the icon that was showing before the click. The first click reports true
    // and moves to the second icon, the next reports false and moves back, so the first icon, its
    // 16 x 16 hint and its tool tip are current again.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QVERIFY(button.isFirstIcon());
    QCOMPARE(button.sizeHint(), QSize(16, 16));
    QCOMPARE(button.toolTip(), QStringLiteral("Expand"));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(button.toolTip(), QStringLiteral("Collapse"));
    QCOMPARE(button.sizeHint(), QSize(24, 12));
}

void tst_SavrixIconButton::twoIconButtonSetterIsSilent()
{
    KTwoIconButton button;
    button.secondToolTip = QStringLiteral("Collapse");
    // The spy is attached before the setter runs, so a signal sent from inside setFirstIcon would
    // be counted.
    QSignalSpy spy(&button, &KTwoIconButton::iconClick);
    button.setFirstIcon(false);
    QVERIFY(!button.isFirstIcon());
    QCOMPARE(button.toolTip(), QStringLiteral("Collapse"));
    QCOMPARE(spy.count(), 0);
    // The next click starts from the second icon.
    button.resize(16, 16);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
}

SAVRIX_TEST_MAIN(tst_SavrixIconButton)
#include "tst_savrixiconbutton.moc"
