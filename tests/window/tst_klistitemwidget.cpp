/*
 * Renders list rows off screen and judges the pixels: where the text lies, how bright it is and
 * whether it fits. Selection is tested without drawing, from the list item given to the row. The
 * page row tests pass true as the fourth constructor argument and the header row tests pass false,
 * which selects the layout under test. Hovering is produced by a synthetic enter event, so it has
 * to come before the row is grabbed.
 */
#include "window/klistitemwidget.h"

#include "host/klitestyle.h"
#include "host/standin/klitestyleseams.h"
#include "shell/savrixcommon.h"

#include <QListWidget>
#include <QPainter>
#include <QTest>

#include "tests/common/savrixtestmain.h"

namespace {
// An icon with an image for the Normal mode only, painted pure red so that it is never
// mistaken for text.
QIcon normalOnlyIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::red);
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    return icon;
}

// Rows of the rendered row that hold text: pixels clearly lighter than the background
// that are not the red icon.
QPair<int, int> textRows(const QImage& image, const QColor& background)
{
    // Both values stay -1 when no text is found; the caller has to rule that out before using them
    // as positions.
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Red alone would not do, since white text is just as high in red. The low blue value
            // is what tells the icon apart.
            const bool isIcon = c.red() > 200 && c.blue() < 100;
            // Measured against the given background: 0x50 is 80, so a pixel counts from 121
            // upwards, while on the hovered 0x7c it counts from 165.
            if (!isIcon && c.red() > background.red() + 40) {
                if (first < 0)
                    first = y;
                last = y;
                // One lit pixel is enough to count the row, so the scan moves on to the next one.
                break;
            }
        }
    }
    return {first, last};
}

void hover(QWidget* widget)
{
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(widget, &enter);
}
} // namespace

class tst_KListItemWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void selectedFollowsTheList_data();
    void selectedFollowsTheList();
    void pageRowPlacesTextBelowTheIconOfTheMode_data();
    void pageRowPlacesTextBelowTheIconOfTheMode();
    void headerRowTextStaysWhite_data();
    void headerRowTextStaysWhite();
    void headerRowTextStaysInsideTheRow_data();
    void headerRowTextStaysInsideTheRow();
};

void tst_KListItemWidget::cleanup()
{
    orbalis::standin::setDpiOverride(0);
}

void tst_KListItemWidget::selectedFollowsTheList_data()
{
    // 0 passes a null item, 1 an item that belongs to no list, 2 an item in a list and 3 the same
    // item made current.
    QTest::addColumn<int>("setup");
    QTest::addColumn<bool>("selected");
    QTest::addRow("no item") << 0 << false;
    QTest::addRow("item outside a list") << 1 << false;
    QTest::addRow("item in a list, not selected") << 2 << false;
    QTest::addRow("item selected in its list") << 3 << true;
}

void tst_KListItemWidget::selectedFollowsTheList()
{
    QFETCH(int, setup);
    QFETCH(bool, selected);
    // Declared before the row, so the row is destroyed first and its item outlives it.
    QListWidget list;
    QListWidgetItem loose(QStringLiteral("loose"));
    QListWidgetItem* item = nullptr;
    if (setup == 1)
        item = &loose;
    if (setup >= 2) {
        // Owned by the list. It takes the first place, so the item under test is not simply the
        // list's first entry.
        new QListWidgetItem(QStringLiteral("other"), &list);
        item = new QListWidgetItem(QStringLiteral("row"), &list);
    }
    if (setup == 3)
        list.setCurrentItem(item);

    KListItemWidget row(QStringLiteral("local backup"), QIcon(), item, true, nullptr);
    QCOMPARE(row.isSelected(), selected);
}

void tst_KListItemWidget::pageRowPlacesTextBelowTheIconOfTheMode_data()
{
    QTest::addColumn<bool>("hovered");
    // The -1 for a missing image enters the position formula below as it stands.
    QTest::addColumn<int>("iconHeight");
    QTest::addColumn<QColor>("background");
    QTest::addRow("normal mode has an image") << false << 32 << QColor(0x50, 0x87, 0xe5);
    // The hover look uses the Active mode, for which this icon has no image.
    QTest::addRow("active mode has none") << true << -1 << QColor(0x7c, 0xab, 0xf2);
}

void tst_KListItemWidget::pageRowPlacesTextBelowTheIconOfTheMode()
{
    QFETCH(bool, hovered);
    QFETCH(int, iconHeight);
    QFETCH(QColor, background);
    const QString text = QStringLiteral("local backup");
    KListItemWidget row(text, normalOnlyIcon(), nullptr, true, nullptr);
    row.resize(98, 98);
    if (hovered)
        hover(&row);
    QCOMPARE(row.isHovered(), hovered);

    const QImage image = row.grab().toImage();
    const QPair<int, int> rows = textRows(image, background);
    // Has to come first: with -1 the position check below would fail with a misleading message.
    QVERIFY2(rows.first >= 0, "no text was drawn");

    // The text height decides where the icon is expected, so this font has to match the one the
    // row lays its text out with.
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(12);
    const int textHeight = textRect(font, text).height();
    // With a text height of 16 and the 32 pixel icon the top is (98 - 16 - 32 + 2) / 2 = 26, and
    // the text band starts at 26 + 32 - 1 + 4 = 61. With an icon height of -1 the top is 42.5, cut
    // to 42, and the band starts at 44.
    const int iconTop = qMax(0, int(((98 - textHeight - iconHeight) + 2) * 0.5));
    const int bandTop = iconTop + iconHeight - 1 + 4;
    // The text is centred in its 16 px band below the icon.
    QVERIFY2(rows.first >= bandTop && rows.second < bandTop + 16,
             qPrintable(QStringLiteral("text rows %1..%2, band from %3")
                            .arg(rows.first)
                            .arg(rows.second)
                            .arg(bandTop)));
}

void tst_KListItemWidget::headerRowTextStaysWhite_data()
{
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("selected");
    QTest::addRow("normal") << false << false;
    QTest::addRow("hovered") << true << false;
    QTest::addRow("selected") << false << true;
    QTest::addRow("selected and hovered") << true << true;
}

void tst_KListItemWidget::headerRowTextStaysWhite()
{
    QFETCH(bool, hovered);
    QFETCH(bool, selected);
    // At twice the size the strokes are wide enough to reach their full colour.
    orbalis::standin::setDpiOverride(2.0);
    QListWidget list;
    auto* item = new QListWidgetItem(&list);
    if (selected)
        list.setCurrentItem(item);
    KListItemWidget row(QStringLiteral("Backup Center"), QIcon(), item, false, nullptr);
    // Twice the 98 by 42 pixels of the other header test, in step with the scale.
    row.resize(196, 84);
    if (hovered)
        hover(&row);
    QCOMPARE(row.isSelected(), selected);

    const QImage image = row.grab().toImage();
    int brightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Starts at twice the 36 pixels that headerRowTextStaysInsideTheRow() skips at normal
        // size.
        for (int x = 72; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel scores by its weakest channel, so a strong colour does not pass for white:
            // pure red scores 0, and only near-white reaches 0xf0.
            brightest = qMax(brightest, qMin(c.red(), qMin(c.green(), c.blue())));
        }
    }
    QVERIFY2(brightest >= 0xf0, qPrintable(QString::number(brightest, 16)));
}

void tst_KListItemWidget::headerRowTextStaysInsideTheRow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("Chinese title") << QStringLiteral("备份中心");
    QTest::addRow("English title, wider than one line") << QStringLiteral("Backup Center");
}

void tst_KListItemWidget::headerRowTextStaysInsideTheRow()
{
    QFETCH(QString, text);
    KListItemWidget row(text, QIcon(), nullptr, false, nullptr);
    row.resize(98, 42);

    const QImage image = row.grab().toImage();
    // Stays -1 if nothing bright is found, which the first check below turns into a failure.
    int rightmost = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 36; x < image.width(); ++x) {
            // The limit of 0xb0, or 176, leaves out the background and the faint edges of letters.
            if (image.pixelColor(x, y).red() > 0xb0)
                rightmost = qMax(rightmost, x);
        }
    }
    QVERIFY2(rightmost > 36, "no text was drawn");
    // Text cut by the row's edge would run into its last columns.
    QVERIFY2(rightmost < 98 - 5, qPrintable(QString::number(rightmost)));
}

SAVRIX_TEST_MAIN(tst_KListItemWidget)
#include "tst_klistitemwidget.moc"
