/*
 * Checks menu sizes and painting by handing SavrixMenuStyle hand-built options, then runs
 * SavrixMenu itself. The style tests need no window: an option goes in, and a size, a text
 * rectangle or image pixels come out. The execAt tests block until the menu closes, so a
 * ModalAnswer has to be prepared before the call to act on the menu from inside it. Scale and
 * visible windows outlast a test, so cleanup resets the one and waits for the other to be gone.
 */
#include "host/klitestyle.h"
#include "host/standin/klitestyleseams.h"
#include "tests/common/modalhelper.h"
#include "tests/common/savrixtestmain.h"
#include "window/kovixstyle.h"
#include "window/savrixmenu.h"
#include "window/savrixmenustyle.h"

#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QtTest>

class tst_SavrixMenuStyle : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void itemSizes_data();
    void itemSizes();
    void textGapWithoutIcon_data();
    void textGapWithoutIcon();
    void selectedBackgroundOnlyWhenEnabled_data();
    void selectedBackgroundOnlyWhenEnabled();
    void panelLeavesABorderForTheShadow();
    void menuRunsModallyAndIsAnswered();
    void menuDismissedGivesNoAction();
    void ovixStyleFlavor();
};

void tst_SavrixMenuStyle::cleanup()
{
    orbalis::standin::setDpiOverride(0);
    // Polling keeps events running, so a popup still on its way out can finish closing. A menu
    // left visible could otherwise be found by the next test's ModalAnswer.
    QTRY_VERIFY(ModalAnswer::visibleTopLevels().isEmpty());
}

// Gives an enabled, unselected item starting at the origin; callers then change the rectangle,
// state or icon they are testing. Font metrics are set explicitly because this option is not
// filled in by a real menu.
static QStyleOptionMenuItem menuItem(QStyleOptionMenuItem::MenuItemType type,
                                     const QString& text, int menuWidth)
{
    QStyleOptionMenuItem opt;
    opt.menuItemType = type;
    opt.text = text;
    opt.rect = QRect(0, 0, menuWidth, 30);
    opt.state = QStyle::State_Enabled;
    opt.fontMetrics = QFontMetrics(QApplication::font());
    return opt;
}

// A pixmap icon whose Normal and Disabled images differ in colour.
static QIcon twoColourIcon(int side)
{
    QPixmap red(side, side);
    red.fill(Qt::red);
    QPixmap blue(side, side);
    blue.fill(Qt::blue);
    QIcon icon;
    // The two colours act as a probe: the pixel found in the painted icon tells which mode the
    // style asked for, red for Normal and blue for Disabled.
    icon.addPixmap(red, QIcon::Normal, QIcon::Off);
    icon.addPixmap(blue, QIcon::Disabled, QIcon::Off);
    return icon;
}

void tst_SavrixMenuStyle::itemSizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("expected"); // width -1: at most the menu's inner width
    QTest::addRow("separator") << 1.0 << int(QStyleOptionMenuItem::Separator) << QString()
                               << QSize(5, 5);
    QTest::addRow("separator, scale 2")
        << 2.0 << int(QStyleOptionMenuItem::Separator) << QString() << QSize(10, 10);
    QTest::addRow("short item") << 1.0 << int(QStyleOptionMenuItem::Normal)
                                << QStringLiteral("Logout") << QSize(-1, 28);
    // The cap is the menu width less the panel on both sides: 158 - 2 * 26 = 106.
    QTest::addRow("long item is capped")
        << 1.0 << int(QStyleOptionMenuItem::Normal)
        << QStringLiteral("A very long menu entry that is wider than the menu") << QSize(106, 28);
    QTest::addRow("default item, scale 2")
        << 2.0 << int(QStyleOptionMenuItem::DefaultItem) << QStringLiteral("User Center")
        << QSize(-1, 56);
}

void tst_SavrixMenuStyle::itemSizes()
{
    QFETCH(double, scale);
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QSize, expected);
    orbalis::standin::setDpiOverride(scale);
    // Panel and menu width are scaled by the test before they reach the style: at scale 2 they are
    // 52 and 316, leaving an inner width of 212.
    const int panel = qRound(26 * scale);
    const int menuWidth = qRound(158 * scale);
    SavrixMenuStyle style(nullptr, panel);
    QCOMPARE(style.pixelMetric(QStyle::PM_MenuPanelWidth), panel);
    // This metric follows the scale on its own, 35 or 70, and does not depend on the panel width
    // given to the constructor.
    QCOMPARE(style.pixelMetric(QStyle::PM_MenuDesktopFrameWidth), qRound(35 * scale));

    const QStyleOptionMenuItem opt =
        menuItem(QStyleOptionMenuItem::MenuItemType(type), text, menuWidth);
    // The 40 x 10 contents size is deliberately unlike the expected results: a separator must come
    // out as 5 x 5 and an item at least 28 high, so passing it through unchanged would fail.
    const QSize size = style.sizeFromContents(QStyle::CT_MenuItem, &opt, QSize(40, 10));
    if (expected.width() >= 0)
        QCOMPARE(size.width(), expected.width());
    else
        QVERIFY(size.width() > 0 && size.width() <= menuWidth - 2 * panel);
    // Item height is a lower bound, which leaves room for a taller application font. A separator
    // holds no text, so its height must match exactly.
    QVERIFY(size.height() >= expected.height());
    if (type == QStyleOptionMenuItem::Separator)
        QCOMPARE(size.height(), expected.height());
}

void tst_SavrixMenuStyle::textGapWithoutIcon_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("iconSide");
    QTest::addColumn<int>("maxIconWidth");
    QTest::addColumn<int>("textLeft");
    QTest::addRow("no icon") << 1.0 << 0 << 0 << 16 + 16;
    QTest::addRow("no icon, scale 2") << 2.0 << 0 << 0 << 32 + 32;
    // A 32 px icon with maxIconWidth at 0 leaves the text where it is without an icon, at 32. Only
    // the reported column width of 32 in the next row moves it, to 40.
    QTest::addRow("icon within 20 px") << 1.0 << 32 << 0 << 16 + 16;
    QTest::addRow("wide icon column") << 1.0 << 32 << 32 << 24 + 16;
}

void tst_SavrixMenuStyle::textGapWithoutIcon()
{
    QFETCH(double, scale);
    QFETCH(int, iconSide);
    QFETCH(int, maxIconWidth);
    QFETCH(int, textLeft);
    orbalis::standin::setDpiOverride(scale);
    SavrixMenuStyle style(nullptr, 0);
    QStyleOptionMenuItem opt = menuItem(QStyleOptionMenuItem::Normal, QStringLiteral("Logout"), 158);
    // Shifting the row by 7 shows that the text position is relative to the item's rectangle:
    // without an icon the expected left edge is 7 + 32 = 39, not 32.
    opt.rect.moveLeft(7);
    opt.maxIconWidth = maxIconWidth;
    if (iconSide)
        opt.icon = twoColourIcon(iconSide);
    QCOMPARE(style.itemTextRect(opt).left(), 7 + textLeft);
}

void tst_SavrixMenuStyle::selectedBackgroundOnlyWhenEnabled_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("shaded");
    QTest::addColumn<QColor>("iconColour");
    QTest::addRow("enabled, hovered") << true << true << true << QColor(Qt::red);
    QTest::addRow("enabled") << true << false << false << QColor(Qt::red);
    // Hovering a disabled item must change nothing: the background stays white and the icon comes
    // from its Disabled image.
    QTest::addRow("disabled, hovered") << false << true << false << QColor(Qt::blue);
}

void tst_SavrixMenuStyle::selectedBackgroundOnlyWhenEnabled()
{
    QFETCH(bool, enabled);
    QFETCH(bool, selected);
    QFETCH(bool, shaded);
    QFETCH(QColor, iconColour);
    orbalis::standin::setDpiOverride(1.0);
    SavrixMenuStyle style(nullptr, 0);
    // The text is empty so that no glyph can cover the background pixel sampled further down.
    QStyleOptionMenuItem opt = menuItem(QStyleOptionMenuItem::Normal, QString(), 120);
    opt.rect = QRect(0, 0, 120, 28);
    // A 16 px icon behind the 8 px margin spans x 8 to 23, and centred in the 28 px row it spans y
    // 6 to 21, so (16, 14) falls in its middle.
    opt.icon = twoColourIcon(16);
    // The helper has already set State_Enabled, so the state is cleared before the row's own flags
    // are added.
    opt.state = {};
    if (enabled)
        opt.state |= QStyle::State_Enabled;
    if (selected)
        opt.state |= QStyle::State_Selected;

    QImage image(opt.rect.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&image);
        style.drawControl(QStyle::CE_MenuItem, &opt, &p);
    }
    // x = 100 is far to the right of the icon and y = 14 is half the row height, so this pixel
    // shows background alone.
    const QColor background(image.pixel(100, 14));
    QCOMPARE(background != QColor(Qt::white), shaded);
    // 255 * (1 - 25 / 255) = 230; the tolerance of 1 allows for rounding in the blend.
    if (shaded)
        QVERIFY(qAbs(background.red() - 230) <= 1); // black at alpha 25 over white
    // The icon sits after the 8 px margin, centred on the row.
    QCOMPARE(QColor(image.pixel(8 + 8, 14)), iconColour);
}

void tst_SavrixMenuStyle::panelLeavesABorderForTheShadow()
{
    orbalis::standin::setDpiOverride(1.0);
    SavrixMenuStyle style(nullptr, 10);
    QStyleOption opt;
    opt.rect = QRect(0, 0, 100, 60);
    QImage image(opt.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        style.drawPrimitive(QStyle::PE_PanelMenu, &opt, &p);
    }
    // With a panel of 10 in a width of 100, x = 5 and x = 95 lie in the side borders and must stay
    // fully transparent, while x = 50 lies on the white panel.
    QCOMPARE(qAlpha(image.pixel(5, 30)), 0);
    QCOMPARE(qAlpha(image.pixel(95, 30)), 0);
    QCOMPARE(QColor(image.pixel(50, 30)), QColor(Qt::white));
    // A plain option (not a menu item) gives an item no size.
    QVERIFY(!style.sizeFromContents(QStyle::CT_MenuItem, &opt, QSize(10, 10)).isValid());
}

void tst_SavrixMenuStyle::menuRunsModallyAndIsAnswered()
{
    orbalis::standin::setDpiOverride(1.0);
    SavrixMenu menu(nullptr);
    // A popup closes on a click elsewhere, and the translucent background lets the unpainted
    // border around the panel show what is behind the window.
    QVERIFY(menu.windowFlags().testFlag(Qt::Popup));
    QVERIFY(menu.testAttribute(Qt::WA_TranslucentBackground));
    SavrixMenuStyle style(nullptr, 26);
    menu.setStyle(&style);
    menu.setFixedWidth(158);
    menu.addAction(QStringLiteral("User Center"));
    QAction* logout = menu.addAction(QStringLiteral("Logout"));

    // Must be set up first, because execAt does not return until the menu has closed. It then
    // returns the triggered action, which is compared by pointer with the one added above.
    auto answer = ModalAnswer::triggerMenuAction(QStringLiteral("Logout"));
    QCOMPARE(menu.execAt(QPoint(100, 100)), logout);
    QVERIFY(answer->answered());
    // The answer also records the entries it found, so the menu is known to have offered both, in
    // the order they were added.
    QCOMPARE(answer->seenActions(),
             (QStringList{QStringLiteral("User Center"), QStringLiteral("Logout")}));
    QVERIFY(menu.isStylized());
    QVERIFY(!menu.isVisible());
}

void tst_SavrixMenuStyle::menuDismissedGivesNoAction()
{
    SavrixMenu menu(nullptr);
    menu.addAction(QStringLiteral("User Center"));
    // Closing the menu without a choice gives a null action, yet the answer still counts as given.
    auto answer = ModalAnswer::dismissMenu();
    QCOMPARE(menu.execAt(QPoint(10, 10)), nullptr);
    QVERIFY(answer->answered());
    // An action that is not there is never "answered".
    auto missing = ModalAnswer::triggerMenuAction(QStringLiteral("Nothing"));
    // The first answer finds no matching entry and so leaves the menu open. This second one closes
    // it; without it execAt would go on waiting.
    auto closer = ModalAnswer::dismissMenu();
    QCOMPARE(menu.execAt(QPoint(10, 10)), nullptr);
    QVERIFY(!missing->answered());
}

void tst_SavrixMenuStyle::ovixStyleFlavor()
{
    KOvixStyle style(nullptr);
    QCOMPARE(style.styleFlavor(), QStringLiteral("base"));
    // The call is repeated through the base type, the way code that knows only KLiteStyle makes
    // it, and has to give the same flavor.
    KLiteStyle& asHost = style;
    QCOMPARE(asHost.styleFlavor(), QStringLiteral("base"));
}

SAVRIX_TEST_MAIN(tst_SavrixMenuStyle)
#include "tst_savrixmenustyle.moc"
