/*
 * Checks how a name is elided, displayed, clicked and repeated in a tool tip, on SavrixLabel alone
 * and inside a KBackupListItemWidget row. Tips pass through toolTipAsRead before they are
 * compared, so a tip that had to be escaped still matches the plain name. The click tests also aim
 * at the inner QLabel, because that child is what lies under a real mouse. The scale override
 * outlives a test, so cleanup resets it.
 */
#include "host/klitestyle.h"
#include "host/standin/klitestyleseams.h"
#include "tests/common/savrixtestmain.h"
#include "tests/common/showntooltip.h"
#include "widgets/kbackuplistitemwidget.h"
#include "widgets/savrixlabel.h"

#include <QLabel>
#include <QSignalSpy>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

class tst_SavrixLabel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each data row, also when a failed check has left the test early, so
    // a scale of 2 cannot leak into the next row.
    void cleanup() { orbalis::standin::setDpiOverride(0); }
    void listRowElidesAtItsWidth_data();
    void listRowElidesAtItsWidth();
    void namesAreShownAsTyped();
    void releaseEmitsClicked();
    void longNameToolTipStaysWithinTheScreen_data();
    void longNameToolTipStaysWithinTheScreen();
    void releaseReachesTheWidgetBeneath();
};

// What a user reads in a tool tip: QToolTip renders markup when the text looks like it.
static QString toolTipAsRead(const QString& tip)
{
    // toPlainText drops tags and resolves entities: a tip holding "&lt;b&gt;x" inside markup reads
    // as "<b>x", the name as typed.
    QTextDocument doc;
    if (Qt::mightBeRichText(tip))
        doc.setHtml(tip);
    else
        doc.setPlainText(tip);
    return doc.toPlainText();
}

void tst_SavrixLabel::listRowElidesAtItsWidth_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("elided");
    const QString longName =
        QStringLiteral("Quarterly report of the northern sales region, final revision 12");
    QTest::addRow("short name, scale 1") << 1.0 << QStringLiteral("report") << false;
    QTest::addRow("long name, scale 1") << 1.0 << longName << true;
    QTest::addRow("long name, scale 2") << 2.0 << longName << true;
}

void tst_SavrixLabel::listRowElidesAtItsWidth()
{
    QFETCH(double, scale);
    QFETCH(QString, name);
    QFETCH(bool, elided);
    // Has to come before the row is built, as the label's width is checked right after
    // construction with no later resize.
    orbalis::standin::setDpiOverride(scale);

    KBackupListItemWidget row(nullptr, name, QImage(), 2);
    auto* label = row.findChild<SavrixLabel*>(QStringLiteral("nameLabel"));
    QVERIFY(label);
    // The allowed width grows with the scale: 152 pixels at 1, 304 at 2. A short name may stay
    // below it, while an elided one must fill it exactly.
    const int limit = qRound(152 * scale);
    QVERIFY(label->width() <= limit);
    QCOMPARE(label->fullText(), name);
    if (elided) {
        QVERIFY(label->shownText().endsWith(QChar(0x2026)));
        QCOMPARE(label->width(), limit);
        // The elided text fits the label in the font the label really draws with.
        auto* inner = label->findChild<QLabel*>();
        QVERIFY(QFontMetrics(inner->font()).horizontalAdvance(label->shownText()) <= limit);
    } else {
        QCOMPARE(label->shownText(), name);
    }
    // The tip holds the full name even when the label shows the elided one, so the user can still
    // read all of it.
    QCOMPARE(toolTipAsRead(row.toolTip()), name);
}

void tst_SavrixLabel::namesAreShownAsTyped()
{
    // A QLabel left on automatic format would take this name for markup and show a bold x followed
    // by .docx.
    const QString name = QStringLiteral("<b>x</b>.docx");
    SavrixLabel label(name, nullptr);
    auto* inner = label.findChild<QLabel*>();
    QVERIFY(inner);
    QCOMPARE(inner->textFormat(), Qt::PlainText);
    // 400 pixels leave ample room for this name, so a difference in shownText would come from the
    // markup and not from eliding.
    label.setText(name, 400);
    QCOMPARE(label.shownText(), name);

    KBackupListItemWidget row(nullptr, name, QImage(), 2);
    QCOMPARE(toolTipAsRead(row.toolTip()), name);
    QCOMPARE(row.findChild<QLabel*>()->textFormat(), Qt::PlainText);
}

void tst_SavrixLabel::longNameToolTipStaysWithinTheScreen_data()
{
    QTest::addColumn<QString>("name");
    // The phrase has 17 characters, so the loop stops after 12 rounds at 204, or 203 once trimmed.
    // QToolTip wraps rich text but keeps plain text on one line, where a name this long could
    // outgrow the screen.
    QString words;
    while (words.size() < 190)
        words += QStringLiteral("Quarterly report ");
    QTest::addRow("plain") << words.trimmed();
    QTest::addRow("markup") << QStringLiteral("<b>") + words.trimmed() + QStringLiteral("</b>");
}

void tst_SavrixLabel::longNameToolTipStaysWithinTheScreen()
{
    QFETCH(QString, name);
    QWidget owner;
    owner.resize(200, 50);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    const QString tip = SavrixLabel::plainToolTip(name);
    QTextDocument read;
    read.setHtml(tip);
    // The HTML reading counts only if Qt would treat the tip as rich text; otherwise the raw tip
    // is what the user sees.
    QCOMPARE(Qt::mightBeRichText(tip) ? read.toPlainText() : tip, name);

    QToolTip::showText(owner.mapToGlobal(QPoint(5, 5)), tip, &owner);
    QWidget* shown = nullptr;
    // The tip may appear only after events are processed, so the lookup is repeated. The
    // assignment inside the condition keeps the pointer from the attempt that succeeded.
    QTRY_VERIFY((shown = shownToolTip()));
    const int screenWidth = owner.screen()->geometry().width();
    QVERIFY2(shown->width() <= screenWidth,
             qPrintable(QStringLiteral("%1 > %2").arg(shown->width()).arg(screenWidth)));
    QToolTip::hideText();
}

void tst_SavrixLabel::releaseEmitsClicked()
{
    SavrixLabel label(QStringLiteral("delete(2)"), nullptr);
    label.resize(60, 20);
    QSignalSpy spy(&label, &SavrixLabel::clicked);
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    // A click on the text itself reaches the widget too.
    QTest::mouseClick(label.findChild<QLabel*>(), Qt::LeftButton, {}, QPoint(2, 2));
    // One signal per click: a release on the inner label must neither get lost there nor be
    // reported twice.
    QCOMPARE(spy.count(), 2);
}

namespace {
// Counts the releases that reach it, as a row or account widget under a label would.
class ReleaseCounter : public QWidget
{
public:
    int releases = 0;

protected:
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};
}

void tst_SavrixLabel::releaseReachesTheWidgetBeneath()
{
    ReleaseCounter parent;
    parent.resize(200, 40);
    // The parent owns the label and deletes it when the test ends.
    auto* label = new SavrixLabel(QStringLiteral("Product launch"), &parent);
    label->setGeometry(10, 10, 120, 20);
    QSignalSpy spy(label, &SavrixLabel::clicked);
    QTest::mouseClick(label->findChild<QLabel*>(), Qt::LeftButton, {}, QPoint(2, 2));
    // One release on the text has to do two things: make the label emit clicked once, and travel
    // on to the parent once. A label that kept the event for itself would leave releases at 0.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(parent.releases, 1);
}

SAVRIX_TEST_MAIN(tst_SavrixLabel)
#include "tst_savrixlabel.moc"
