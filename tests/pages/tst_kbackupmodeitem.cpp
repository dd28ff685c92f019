/*
 * Tests one backup mode row: a radio button that, depending on its kind, comes with hour and
 * minute boxes or with a help button and its tip window. The two static text functions are checked
 * from data tables, the rest on real widgets driven by key, mouse and hover events. Colours are
 * read from the palette or from painted pixels, so those checks cover the look that results and
 * not the style rules behind it.
 */
#include "host/klitestyle.h"
#include "pages/kbackupmodeitem.h"
#include "pages/kxincbackuptipwidget.h"
#include "tests/common/savrixtestmain.h"

#include <QApplication>
#include <QHoverEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The colour of a box's border as it is painted: the middle of its left edge.
QColor borderColour(QLineEdit* box)
{
    // The height comes from the grabbed image, not the widget, so the middle is still right when
    // the screen scale makes the image larger.
    const QImage image = box->grab().toImage();
    return image.pixelColor(0, image.height() / 2);
}

QColor textColour(QWidget* widget)
{
    // Style rules reach the palette only at polishing, so a widget not yet shown would otherwise
    // report its default colour.
    widget->ensurePolished();
    return widget->palette().color(widget->foregroundRole());
}

// Delivers the hover directly, without moving the real pointer. sendEvent returns after the
// handlers have run, so callers can check the effect at once.
void hover(QWidget* widget, QEvent::Type type)
{
    QHoverEvent event(type, QPointF(2, 2), QPointF(-1, -1));
    QApplication::sendEvent(widget, &event);
}
}

class tst_KBackupModeItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void normalizeInterval_data();
    void normalizeInterval();
    void parseInterval_data();
    void parseInterval();
    void kindsHaveTheirParts_data();
    void kindsHaveTheirParts();
    void typingCleansAndValidates();
    void clickingCheckedRadioKeepsIt();
    void setCheckedSilentlyTogglesBoxes();
    void disabledLook();
    void helpWindowAtButtonCorner();
    void helpWindowHidesWithItem();
};

void tst_KBackupModeItem::normalizeInterval_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clean");
    QTest::addRow("leading zero") << "05" << "5";
    // An emptied box turns into "0", so the cleaned text is never empty in these cases.
    QTest::addRow("empty") << "" << "0";
    QTest::addRow("zero") << "0" << "0";
    QTest::addRow("two zeros") << "00" << "0";
    QTest::addRow("plain") << "12" << "12";
    QTest::addRow("zero then junk") << "0x" << "0";
}

void tst_KBackupModeItem::normalizeInterval()
{
    QFETCH(QString, text);
    QFETCH(QString, clean);
    QCOMPARE(KBackupModeItem::normalizeInterval(text), clean);
}

// The result is hours * 60 + minutes, so "11" and "59" give 660 + 59 = 719, the largest accepted.
// Anything refused gives -1, which keeps it apart from the valid total 0.
void tst_KBackupModeItem::parseInterval_data()
{
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<int>("interval");
    QTest::addRow("1h30") << "1" << "30" << 90;
    QTest::addRow("longest") << "11" << "59" << 719;
    QTest::addRow("nothing") << "0" << "0" << 0;
    // An empty box counts as 0, but a blank one, further down, is refused.
    QTest::addRow("empty hours") << "" << "5" << 5;
    QTest::addRow("12 hours refused") << "12" << "0" << -1;
    QTest::addRow("60 minutes refused") << "0" << "60" << -1;
    QTest::addRow("minus") << "-1" << "0" << -1;
    // Refused for its length alone: as a number, 011 would be within range.
    QTest::addRow("three digits") << "011" << "0" << -1;
    QTest::addRow("letters") << "1" << "5a" << -1;
    QTest::addRow("blank") << " " << "5" << -1;
}

void tst_KBackupModeItem::parseInterval()
{
    QFETCH(QString, hours);
    QFETCH(QString, minutes);
    QFETCH(int, interval);
    QCOMPARE(KBackupModeItem::parseInterval(hours, minutes), interval);
}

// The kinds are given as plain numbers, so renumbering the kind constants makes this test fail.
void tst_KBackupModeItem::kindsHaveTheirParts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("boxes");
    QTest::addColumn<bool>("help");
    QTest::addRow("smart") << 0 << "Smart backup" << false << false;
    QTest::addRow("timed") << 1 << "Timed backup, Time interval of" << true << false;
    QTest::addRow("increment") << 2 << "Increment backup" << false << true;
}

void tst_KBackupModeItem::kindsHaveTheirParts()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, boxes);
    QFETCH(bool, help);
    KBackupModeItem item(nullptr, kind);
    QCOMPARE(item.radio()->text(), text);
    // Parts a kind does not have are null, so callers must test the pointer before using it.
    QCOMPARE(item.hoursBox() != nullptr, boxes);
    QCOMPARE(item.minutesBox() != nullptr, boxes);
    QCOMPARE(item.help() != nullptr, help);
    QCOMPARE(item.tip() != nullptr, help);
    if (help)
        QVERIFY(!item.help()->accessibleName().isEmpty());
}

void tst_KBackupModeItem::typingCleansAndValidates()
{
    KBackupModeItem item(nullptr, KBackupModeItem::TimedKind);
    // The boxes take keys only while the item is checked; unchecked, they are disabled.
    item.setChecked(true);
    item.show();
    QLineEdit* minutes = item.minutesBox();
    QLineEdit* hours = item.hoursBox();
    minutes->clear();
    // The cleaning happens while typing: the second key would make "05", which becomes "5" at
    // once.
    QTest::keyClicks(minutes, QStringLiteral("05"));
    QCOMPARE(minutes->text(), QStringLiteral("5"));
    // Deleting the only digit leaves an empty box, which is filled with "0".
    QTest::keyClick(minutes, Qt::Key_Backspace);
    QCOMPARE(minutes->text(), QStringLiteral("0"));
    // More digits than 59 allows, and a minus sign, do not get in.
    minutes->clear();
    QTest::keyClicks(minutes, QStringLiteral("123"));
    QCOMPARE(minutes->text(), QStringLiteral("12"));
    hours->setText(QStringLiteral("3"));
    QTest::keyClicks(hours, QStringLiteral("-"));
    QCOMPARE(hours->text(), QStringLiteral("3"));
}

void tst_KBackupModeItem::clickingCheckedRadioKeepsIt()
{
    KBackupModeItem item(nullptr, KBackupModeItem::SmartKind);
    item.show();
    QSignalSpy clicks(&item, &KBackupModeItem::radioButtonClicked);
    // Clicks near the left edge, on the round indicator, since the middle of a wide radio button
    // may lie outside the area that reacts.
    QTest::mouseClick(item.radio(), Qt::LeftButton, {}, QPoint(6, item.radio()->height() / 2));
    QTest::mouseClick(item.radio(), Qt::LeftButton, {}, QPoint(6, item.radio()->height() / 2));
    QVERIFY(item.isChecked());
    // The signal comes with every click, not only with a change, and the second one still carries
    // true.
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(clicks.at(1).at(0).toBool(), true);
}

// Setting the state from code must emit neither the item's own signal nor the radio's toggled,
// while the boxes still follow the state. A listener can therefore take radioButtonClicked as the
// user's doing.
void tst_KBackupModeItem::setCheckedSilentlyTogglesBoxes()
{
    KBackupModeItem item(nullptr, KBackupModeItem::TimedKind);
    QSignalSpy clicks(&item, &KBackupModeItem::radioButtonClicked);
    QSignalSpy toggles(item.radio(), &QRadioButton::toggled);
    item.setChecked(true);
    QVERIFY(item.isChecked());
    QVERIFY(item.hoursBox()->isEnabled() && item.minutesBox()->isEnabled());
    item.setChecked(false);
    QVERIFY(!item.isChecked());
    QVERIFY(!item.hoursBox()->isEnabled() && !item.minutesBox()->isEnabled());
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(toggles.count(), 0);
}

void tst_KBackupModeItem::disabledLook()
{
    KBackupModeItem item(nullptr, KBackupModeItem::TimedKind);
    item.setChecked(true);
    item.show();
    // The border is read from painted pixels, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&item));
    // Found by object name, so renaming the label breaks this test.
    auto* hint = item.findChild<QLabel*>(QStringLiteral("hintLabel"));
    QVERIFY(hint);
    QCOMPARE(textColour(hint), QColor(0x999999)); // grey before any change, as after
    // Holds every label in the item, the hint among them; all must turn the same grey when
    // disabled.
    const QList<QLabel*> units{item.findChildren<QLabel*>()};
    item.setEnabled(false);
    QCOMPARE(textColour(item.radio()), QColor(0xb3b3b3));
    QCOMPARE(textColour(hint), QColor(0xb3b3b3));
    for (QLabel* label : units)
        QCOMPARE(textColour(label), QColor(0xb3b3b3));
    QCOMPARE(borderColour(item.hoursBox()), QColor(0xcccccc));
    // Enabling must bring the normal colours back, with the hint lighter than the radio text as
    // before.
    item.setEnabled(true);
    QCOMPARE(textColour(item.radio()), QColor(0x333333));
    QCOMPARE(textColour(hint), QColor(0x999999));
    QCOMPARE(borderColour(item.minutesBox()), QColor(0xbababa));
}

void tst_KBackupModeItem::helpWindowAtButtonCorner()
{
    QWidget window;
    window.resize(400, 100);
    auto* item = new KBackupModeItem(&window, KBackupModeItem::IncrementKind);
    // Moved off the origin, so a position worked out in the item's own coordinates would not pass
    // by chance.
    item->move(30, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPushButton* help = item->help();
    hover(help, QEvent::HoverEnter);
    QVERIFY(item->tip()->isVisible());
    // The tip's top left corner sits 10 pixels right of and below the button's bottom right one: a
    // 16 by 16 button at (100, 200) on the screen puts it at (126, 226).
    const QPoint corner = help->mapToGlobal(QPoint(help->width(), help->height()));
    QCOMPARE(item->tip()->pos(), corner + QPoint(10, 10));
    hover(help, QEvent::HoverLeave);
    QVERIFY(!item->tip()->isVisible());
}

// The tip must not stay behind when its item is disabled or its window hidden, even though no
// hover leave arrives in either case.
void tst_KBackupModeItem::helpWindowHidesWithItem()
{
    QWidget window;
    auto* item = new KBackupModeItem(&window, KBackupModeItem::IncrementKind);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    hover(item->help(), QEvent::HoverEnter);
    QVERIFY(item->tip()->isVisible());
    item->setEnabled(false);
    QVERIFY(!item->tip()->isVisible());
    // A disabled item offers no help.
    hover(item->help(), QEvent::HoverEnter);
    QVERIFY(!item->tip()->isVisible());
    // Enabling does not bring the tip back by itself in this test; a new hover enter is sent to
    // show it.
    item->setEnabled(true);
    hover(item->help(), QEvent::HoverEnter);
    QVERIFY(item->tip()->isVisible());
    // Hides the parent window, not the item, so the item has to react to being hidden along with
    // it.
    window.hide();
    QVERIFY(!item->tip()->isVisible());
}

SAVRIX_TEST_MAIN(tst_KBackupModeItem)
#include "tst_kbackupmodeitem.moc"
