/*
 * Checks colours, click signals and widths, first on a single SavrixLink and then on SavrixLinkEx,
 * which lines up three of them. Colour lists are comma-separated strings in the order normal,
 * hover, pressed, and currentColor gives back the entry for the present mouse state. The links are
 * not shown; events are sent to them directly. In the three-part line the part number decides
 * which links are clickable, and their clicks arrive through one signal of the line.
 */
#include "host/klitestyle.h"
#include "host/standin/klitestyleseams.h"
#include "tests/common/savrixtestmain.h"
#include "widgets/savrixlink.h"
#include "widgets/savrixlinkex.h"

#include <QSignalSpy>
#include <QtTest>

class tst_SavrixLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { orbalis::standin::setDpiOverride(1.0); }
    void clickableDecidesTheSignal_data();
    void clickableDecidesTheSignal();
    void shortColourListKeepsTheRest();
    void linkParts_data();
    void linkParts();
    void spacesAtTheEndsKeepTheirWidth_data();
    void spacesAtTheEndsKeepTheirWidth();
};

static void enter(QWidget* w)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(w, &e);
}

void tst_SavrixLink::clickableDecidesTheSignal_data()
{
    QTest::addColumn<bool>("clickable");
    QTest::addRow("clickable") << true;
    QTest::addRow("not clickable") << false;
}

void tst_SavrixLink::clickableDecidesTheSignal()
{
    QFETCH(bool, clickable);
    SavrixLink link(QStringLiteral("set save cycle"), nullptr);
    link.setColors(QStringLiteral("#111111,#222222,#333333"));
    link.setClickable(clickable);
    QSignalSpy spy(&link, &SavrixLink::clicked);

    // The colours follow the mouse either way; only the signal depends on clickable.
    enter(&link);
    QCOMPARE(link.currentColor(), QStringLiteral("#222222"));
    QTest::mousePress(&link, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(link.currentColor(), QStringLiteral("#333333"));
    QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(2, 2));
    // The pointer is still over the link after the release, so the colour returns to hover rather
    // than to normal.
    QCOMPARE(link.currentColor(), QStringLiteral("#222222"));
    QCOMPARE(spy.count(), clickable ? 1 : 0);
    QCOMPARE(link.cursor().shape(), clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void tst_SavrixLink::shortColourListKeepsTheRest()
{
    SavrixLink link;
    QCOMPARE(link.currentColor(), QStringLiteral("#424242"));
    link.setColors(QStringLiteral("#111111,#222222,#333333"));
    // A list with one entry replaces just the normal colour. The hover colour #222222 from the
    // call before must survive, which the check after enter confirms.
    link.setColors(QStringLiteral("#999999"));
    QCOMPARE(link.currentColor(), QStringLiteral("#999999"));
    enter(&link);
    QCOMPARE(link.currentColor(), QStringLiteral("#222222"));
}

void tst_SavrixLink::linkParts_data()
{
    QTest::addColumn<int>("part");
    QTest::addColumn<QList<bool>>("clickable");
    QTest::addRow("0: none") << 0 << QList<bool>{false, false, false};
    QTest::addRow("1: first") << 1 << QList<bool>{true, false, false};
    QTest::addRow("2: middle") << 2 << QList<bool>{false, true, false};
    QTest::addRow("3: last") << 3 << QList<bool>{false, false, true};
    QTest::addRow("4: all") << 4 << QList<bool>{true, true, true};
    // A number past 4 makes no part clickable, the same result as 0.
    QTest::addRow("5: none") << 5 << QList<bool>{false, false, false};
}

void tst_SavrixLink::linkParts()
{
    QFETCH(int, part);
    QFETCH(QList<bool>, clickable);

    SavrixLinkEx line(nullptr, Qt::AlignCenter);
    // This colour applies to the parts that are plain text. Clickable parts are expected in
    // #5087E5, which the test does not set itself.
    line.setTextColors(QStringLiteral("#999999"));
    line.setTexts(QStringLiteral("Nothing found? "), QStringLiteral("set save cycle"),
                  QStringLiteral(" to view more backup files"));
    // Start from another choice so that leftovers of it would show.
    line.setLinkPart(part == 4 ? 0 : 4);
    line.setLinkPart(part);
    QSignalSpy spy(&line, &SavrixLinkEx::clicked);

    // A running total, compared after each click, shows which part sent a signal. For part 2 it
    // goes 0, 1, 1 and for part 4 it goes 1, 2, 3; a part that emitted twice would break the
    // sequence at once.
    int expectedClicks = 0;
    for (int i = 0; i < 3; ++i) {
        SavrixLink* link = line.part(i);
        QCOMPARE(link->isClickable(), clickable.at(i));
        QCOMPARE(link->currentColor(),
                 clickable.at(i) ? QStringLiteral("#5087E5") : QStringLiteral("#999999"));
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
        expectedClicks += clickable.at(i) ? 1 : 0;
        QCOMPARE(spy.count(), expectedClicks);
    }
}

void tst_SavrixLink::spacesAtTheEndsKeepTheirWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("trailing") << QStringLiteral("Nothing found? ");
    QTest::addRow("leading") << QStringLiteral(" to view more backup files");
}

// At 100 % the parts of "Nothing found? set save cycle" ran together: a part was as wide
// as its ink, without its spaces.
void tst_SavrixLink::spacesAtTheEndsKeepTheirWidth()
{
    QFETCH(QString, text);
    SavrixLink link;
    link.setText(text);
    // horizontalAdvance counts the spaces at either end, whereas the bounding box of the drawn
    // glyphs does not.
    QVERIFY2(link.width() >= QFontMetrics(link.font()).horizontalAdvance(text),
             qPrintable(QString::number(link.width())));
    // The constructor has to size the link by the same rule as setText, so both ways in are
    // measured.
    SavrixLink made(text, nullptr);
    QVERIFY(made.width() >= QFontMetrics(made.font()).horizontalAdvance(text));
}

SAVRIX_TEST_MAIN(tst_SavrixLink)
#include "tst_savrixlink.moc"
