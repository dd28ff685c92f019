/*
 * Checks the rows of the backup list as a user meets them: the names and times they show, what
 * hovering, ticking and expanding change, and which questions come before opening or deleting.
 * Most tests add backups to the fixture, call rescan() so that the catalogue has them, then make a
 * ShownList and fill it; partsShowWithTheRow() makes a bare row with a hand-written record
 * instead. A row exists before its parts do, so tests wait for isBuilt() before they read a part.
 * Answers to modal questions are set up before the click or signal that raises them. The delete
 * tests then compare the files on disk with the catalogue.
 */
#include "backupfixture.h"

#include "host/klitestyle.h"
#include "host/standin/kdcinfoseams.h"
#include "host/standin/klitestyleseams.h"

#include "localbackup/kbackupfileinfowidget.h"
#include "localbackup/kbackuptreeitemwidget.h"
#include "tests/common/modalhelper.h"
#include "tests/common/savrixtestmain.h"
#include "tests/common/zoneahead.h"
#include "widgets/ktwoiconbutton.h"
#include "widgets/savrixlabel.h"
#include "widgets/savrixpictureboxex.h"

#include <QCheckBox>
#include <QLabel>
#include <QScopeGuard>
#include <QTextDocument>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// The rows live in the list, as in the product: it shows them and makes the file rows.
struct ShownList
{
    // The list is shown while still empty, because rows build their parts only under a visible
    // parent; fill() would otherwise wait for a row that never gets built.
    explicit ShownList()
    {
        list.resize(720, 380);
        list.show();
    }
    // Needs a rescanned catalogue with at least one document. Returns false when the window is not
    // exposed in time or the first row does not get built. Rows after the first may still be
    // unbuilt on return, so a test that uses them waits for them itself.
    bool fill()
    {
        if (!QTest::qWaitForWindowExposed(&list))
            return false;
        // The null date leaves the day open: documents of today and yesterday are listed together.
        // Sorting by time puts the newest document first, and the tests rely on it: a document of
        // today is row 0, one of yesterday is row 1.
        QVector<KBakcupFileInfoStorage> entries = BackupFixture::catalogue()->getBackupFiles(
            CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
        list.onFilterBackupFiles(entries);
        return QTest::qWaitFor([this] {
            KBackupTreeItemWidget* first = list.documentRow(0);
            return first && first->isBuilt();
        });
    }
    KBackupTreeItemWidget* row(int index) const { return list.documentRow(index); }
    KBackupFileInfoWidget list;
};

// How a tool tip reads to the user: Qt renders one that looks like markup as rich text.
QString toolTipAsRead(const QString& toolTip)
{
    // Undoes what Qt would do to the text on screen, so a name set without escaping comes back
    // changed and the comparison with the typed name fails, while an escaped one comes back as it
    // was typed.
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument doc;
    doc.setHtml(toolTip);
    return doc.toPlainText();
}

// Delivers the event directly and returns once it is handled, so hover can be tested without
// moving the pointer and its effect checked on the next line.
void sendEvent(QWidget* w, QEvent::Type type)
{
    QEvent e(type);
    QApplication::sendEvent(w, &e);
}

} // namespace

// The fixture is made anew for each data row of each test. A ShownList is a local of the test
// function, so the list is gone before cleanup() drops the fixture whose backups it shows; keep
// that order when adding a test.
class tst_KBackupTreeItemWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void rowsShowNameDayAndTime();
    void partsShowWithTheRow_data();
    void partsShowWithTheRow();
    void namesShowAsTyped_data();
    void namesShowAsTyped();
    void namesAreShortenedOnlyWhenTheyDoNotFit_data();
    void namesAreShortenedOnlyWhenTheyDoNotFit();
    void hoverShowsOpenAllAndDelete();
    void checkedRowHidesDeleteButton();
    void openAllAsksFirst_data();
    void openAllAsksFirst();
    void fileRowOpensWithoutQuestion_data();
    void fileRowOpensWithoutQuestion();
    void expandButtonTogglesAndMakesFileRows();
    void deleteDocument_data();
    void deleteDocument();
    void deleteDocumentWithFileInUse();
    void deleteDocumentWithVanishedFiles_data();
    void deleteDocumentWithVanishedFiles();

private:
    // Lives from init() to cleanup(). Exact counts, such as one entry left after a deletion, hold
    // because no backups carry over from the test before.
    std::unique_ptr<BackupFixture> fixture;
};

void tst_KBackupTreeItemWidget::initTestCase()
{
    // Done once, before the first fixture stamps a backup. Expected days come from
    // QDate::currentDate(), which is the local day, so a row has to show its day in local time as
    // well.
    useZoneADayAheadOfUtc();
}

void tst_KBackupTreeItemWidget::init()
{
    fixture = std::make_unique<BackupFixture>();
}

void tst_KBackupTreeItemWidget::cleanup()
{
    fixture.reset();
    // A dialog left open fails the test that left it, instead of disturbing the next one.
    QVERIFY(ModalAnswer::visibleTopLevels().isEmpty());
}

void tst_KBackupTreeItemWidget::rowsShowNameDayAndTime()
{
    // The later backup is added first on purpose: the file rows must come out by time, 09:05
    // before 10:30, not in the order of adding.
    fixture->add(QStringLiteral("Quarterly report"), QStringLiteral("docx"), 2, QTime(10, 30));
    fixture->add(QStringLiteral("Quarterly report"), QStringLiteral("docx"), 2, QTime(9, 5));
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(shown.fill());

    KBackupTreeItemWidget* document = shown.row(0);
    QCOMPARE(document->nameText()->shownText(), QStringLiteral("Quarterly report"));
    // A document row shows the day, its file rows the time of day.
    QCOMPARE(document->timeText()->text(),
             QDate::currentDate().addDays(-2).toString(QStringLiteral("yyyy/MM/dd")));
    QVERIFY(!KBackupTreeItemWidget::fileTypeImage(document->backupRecord().fileType).isNull());

    const QVector<KBackupTreeItemWidget*> files = document->fileRowWidgets();
    // Two backups of the same name, type and day share one document row.
    QCOMPARE(files.size(), 2);
    QTRY_VERIFY(files.at(1)->isBuilt());
    QStringList times;
    for (KBackupTreeItemWidget* file : files) {
        QCOMPARE(file->nameText()->shownText(), QStringLiteral("Quarterly report.docx"));
        QCOMPARE(file->sizeText()->text(), QStringLiteral("0KB"));
        times.append(file->timeText()->text());
    }
    QCOMPARE(times, QStringList({QStringLiteral("09:05"), QStringLiteral("10:30")}));
}

void tst_KBackupTreeItemWidget::namesShowAsTyped_data()
{
    QTest::addColumn<QString>("base");
    // Read as markup, this name would lose its tags and break into two lines.
    QTest::addRow("markup") << QStringLiteral("<b>q3<br>plan & <i>notes");
    // Already looks escaped: a row that decoded it would show a plain ampersand and angle brackets
    // the user never typed.
    QTest::addRow("entity") << QStringLiteral("R&amp;D &lt;draft&gt;");
    QTest::addRow("long") << QStringLiteral("A very long document name that cannot fit into the "
                                            "name column of the backup list at all, ever");
}

void tst_KBackupTreeItemWidget::namesShowAsTyped()
{
    QFETCH(QString, base);
    fixture->add(base, QStringLiteral("xlsx"), 0, QTime(8, 0), QStringLiteral("grix"));
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(shown.fill());

    KBackupTreeItemWidget* document = shown.row(0);
    // The first document is expanded from the start, so its file rows exist without a click;
    // value(0) gives null rather than failing if there are none.
    KBackupTreeItemWidget* file = document->fileRowWidgets().value(0);
    QVERIFY(file);
    QTRY_VERIFY(file->isBuilt());
    const QString documentShown = document->nameText()->shownText();
    // The document's tool tip is the bare name; the file row and its open button add the suffix.
    QCOMPARE(toolTipAsRead(document->nameText()->toolTip()), base);
    QCOMPARE(toolTipAsRead(file->nameText()->toolTip()), base + QStringLiteral(".xlsx"));
    QCOMPARE(toolTipAsRead(file->openBtn()->toolTip()), base + QStringLiteral(".xlsx"));
    auto* inner = document->nameText()->findChild<QLabel*>();
    QVERIFY(inner);
    // A label left to detect the format by itself would render the first name as rich text.
    QCOMPARE(inner->textFormat(), Qt::PlainText);
    // The width is measured in the label's own font: up to 250 pixels the name must show
    // unchanged, beyond that it must be shortened.
    if (QFontMetrics(inner->font()).horizontalAdvance(base) <= 250) {
        QCOMPARE(documentShown, base);
    } else {
        // Elided in the middle: both ends of the name stay readable.
        QVERIFY(documentShown.contains(QChar(0x2026)));
        // For the long name these ends are "A ve" and "ever".
        QVERIFY(documentShown.startsWith(base.left(4)));
        QVERIFY(documentShown.endsWith(QStringView(base).right(4)));
    }
}

void tst_KBackupTreeItemWidget::namesAreShortenedOnlyWhenTheyDoNotFit_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("shortened");
    const QString fits = QStringLiteral("Quarterly report");
    const QString tooLong = QStringLiteral("Quarterly report of the northern region, second draft "
                                           "with comments");
    // Three scales with two names each make six data rows, named from "1 fits" to "3 too long".
    for (double scale : {1.0, 2.0, 3.0}) {
        QTest::addRow("%g fits", scale) << scale << fits << false;
        QTest::addRow("%g too long", scale) << scale << tooLong << true;
    }
}

void tst_KBackupTreeItemWidget::namesAreShortenedOnlyWhenTheyDoNotFit()
{
    QFETCH(double, scale);
    QFETCH(QString, base);
    QFETCH(bool, shortened);
    // Set before the list exists, so all of its rows are made at this scale.
    orbalis::standin::setDpiOverride(scale);
    // Runs on a failed check too, so the scale does not leak into later tests. Being declared
    // before the list, it is destroyed after it: the list never outlives its scale.
    auto restore = qScopeGuard([] { orbalis::standin::setDpiOverride(0); });
    fixture->add(base, QStringLiteral("docx"), 0, QTime(8, 0));
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(shown.fill());
    KBackupTreeItemWidget* document = shown.row(0);
    const QString seen = document->nameText()->shownText();
    // Checked both ways: a long name must carry the ellipsis, and one that fits must not.
    QCOMPARE(seen.contains(QChar(0x2026)), shortened);
    if (!shortened)
        QCOMPARE(seen, base);
    // What shows fits the name column, at every scale.
    auto* inner = document->nameText()->findChild<QLabel*>();
    QVERIFY(inner);
    // Catches a name shortened for another scale: it would have its ellipsis, yet still be wider
    // than the column.
    QVERIFY(QFontMetrics(inner->font()).horizontalAdvance(seen) <= document->nameText()->width());
}

void tst_KBackupTreeItemWidget::hoverShowsOpenAllAndDelete()
{
    fixture->add(QStringLiteral("report"), QStringLiteral("docx"), 0, QTime(8, 0));
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(shown.fill());
    KBackupTreeItemWidget* document = shown.row(0);
    KBackupTreeItemWidget* file = document->fileRowWidgets().value(0);
    QTRY_VERIFY(file && file->isBuilt());

    // Without hover the link is emptied rather than hidden, so its text is checked here, while the
    // buttons are checked for visibility.
    QVERIFY(document->openAllLink()->text().isEmpty());
    QVERIFY(!document->deleteBtn()->isVisible());
    QVERIFY(!file->openBtn()->isVisible());

    sendEvent(document, QEvent::Enter);
    QVERIFY(document->openAllLink()->text().contains(QStringLiteral("Open All")));
    QVERIFY(document->deleteBtn()->isVisible());
    // The file row reacts to its own Enter event, so each of the two rows is sent one.
    sendEvent(file, QEvent::Enter);
    QVERIFY(file->openBtn()->isVisible());

    sendEvent(document, QEvent::Leave);
    sendEvent(file, QEvent::Leave);
    QVERIFY(document->openAllLink()->text().isEmpty());
    QVERIFY(!document->deleteBtn()->isVisible());
    QVERIFY(!file->openBtn()->isVisible());
}

void tst_KBackupTreeItemWidget::checkedRowHidesDeleteButton()
{
    fixture->add(QStringLiteral("report"), QStringLiteral("docx"), 0, QTime(8, 0));
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(shown.fill());
    KBackupTreeItemWidget* document = shown.row(0);
    // The signal carries the new check state as its first argument.
    QSignalSpy checks(document, &KBackupTreeItemWidget::checkStateChanged);

    sendEvent(document, QEvent::Enter);
    QVERIFY(document->deleteBtn()->isVisible());
    document->selectBox()->click();
    QCOMPARE(checks.count(), 1);
    QCOMPARE(checks.at(0).at(0).toInt(), int(Qt::Checked));
    // Ticking takes the button away at once, with the pointer still over the row.
    QVERIFY(!document->deleteBtn()->isVisible());

    sendEvent(document, QEvent::Leave);
    sendEvent(document, QEvent::Enter);
    // Hovering anew brings back the link but not the button while the row is ticked.
    QVERIFY(document->openAllLink()->text().contains(QStringLiteral("Open All")));
    QVERIFY(!document->deleteBtn()->isVisible());

    document->selectBox()->click();
    QCOMPARE(checks.count(), 2);
    // Unticking under the pointer shows the button again without a new Enter event.
    QVERIFY(document->deleteBtn()->isVisible());
}

void tst_KBackupTreeItemWidget::openAllAsksFirst_data()
{
    // 2 confirms and 3 cancels, both passed to answerTips(); the test itself turns 0 into closing
    // the question and -1 into pressing Return.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opens");
    QTest::addRow("confirm") << 2 << true;
    QTest::addRow("cancel") << 3 << false;
    QTest::addRow("close") << 0 << false;
    // Opening risks nothing: Return says yes.
    QTest::addRow("Return") << -1 << true;
}

void tst_KBackupTreeItemWidget::openAllAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, opens);
    // Today's document takes row 0, the one that starts out expanded, which leaves "older"
    // collapsed in row 1.
    fixture->add(QStringLiteral("newest"), QStringLiteral("docx"), 0, QTime(8, 0));
    for (int minute = 0; minute < 3; ++minute)
        fixture->add(QStringLiteral("older"), QStringLiteral("pptx"), 1, QTime(9, minute),
                     QStringLiteral("pptx"));
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(shown.fill());

    // The second document is collapsed: its file rows do not exist until they are needed.
    KBackupTreeItemWidget* document = shown.row(1);
    QVERIFY(!document->hasFileRows());
    QSignalSpy opened(document, &KBackupTreeItemWidget::previewFileClicked);
    // Must be in place before the link is activated: the question is asked and answered inside
    // that emit, as the check right after it shows.
    auto reply = answer == 0  ? ModalAnswer::closeTips()
                 : answer < 0 ? ModalAnswer::pressOnTips(Qt::Key_Return)
                              : ModalAnswer::answerTips(answer);
    // Emits the link's signal directly, which spares finding the link's position inside the label.
    emit document->openAllLink()->linkActivated(QStringLiteral("previewFile"));
    QVERIFY(reply->answered());
    QVERIFY(reply->seenText().contains(QStringLiteral("older")));

    QCOMPARE(opened.count(), opens ? 1 : 0);
    if (opens) {
        // The document row stands for its three files, which have no widgets.
        const auto rows = opened.at(0).at(0).value<QVector<KBackupTreeItemWidget*>>();
        QCOMPARE(rows, QVector<KBackupTreeItemWidget*>{document});
        // The records come from the document row, so all three files can be opened without any
        // file row being made.
        QCOMPARE(document->documentFileRecords().size(), 3);
        QVERIFY(!document->hasFileRows());
        QCOMPARE(opened.at(0).at(1).value<KBackupTreeItemWidget::OpenWay>(),
                 KBackupTreeItemWidget::OpenAll);
    }
}

void tst_KBackupTreeItemWidget::fileRowOpensWithoutQuestion_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("way");
    QTest::addRow("open button") << "button" << int(KBackupTreeItemWidget::OpenByButton);
    QTest::addRow("left double click") << "left" << int(KBackupTreeItemWidget::OpenByDoubleClick);
    // -1 marks a gesture that must open nothing.
    QTest::addRow("right double click") << "right" << -1;
}

void tst_KBackupTreeItemWidget::fileRowOpensWithoutQuestion()
{
    QFETCH(QString, how);
    QFETCH(int, way);
    fixture->add(QStringLiteral("report"), QStringLiteral("docx"), 0, QTime(8, 0));
    fixture->add(QStringLiteral("report"), QStringLiteral("docx"), 0, QTime(9, 0));
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(shown.fill());
    // Index 1 is the 09:00 backup. Opening must report this very row, not the first one or the
    // document.
    KBackupTreeItemWidget* file = shown.row(0)->fileRowWidgets().value(1);
    QTRY_VERIFY(file && file->isBuilt());

    QSignalSpy opened(file, &KBackupTreeItemWidget::previewFileClicked);
    // Stands by to cancel a question that should not come, so a wrong dialog fails the check below
    // instead of blocking the test.
    auto unexpected = ModalAnswer::answerTips(3);
    if (how == QLatin1String("button")) {
        // The open button is hidden until the row is hovered.
        sendEvent(file, QEvent::Enter);
        QTest::mouseClick(file->openBtn(), Qt::LeftButton);
    } else {
        QTest::mouseDClick(file, how == QLatin1String("left") ? Qt::LeftButton : Qt::RightButton);
    }
    // Gives a question that comes up late the time to appear before its absence is checked.
    QTest::qWait(30);
    QVERIFY(!unexpected->answered());

    if (way < 0) {
        QCOMPARE(opened.count(), 0);
        return;
    }
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).value<QVector<KBackupTreeItemWidget*>>(),
             QVector<KBackupTreeItemWidget*>{file});
    QCOMPARE(int(opened.at(0).at(1).value<KBackupTreeItemWidget::OpenWay>()), way);
}

void tst_KBackupTreeItemWidget::expandButtonTogglesAndMakesFileRows()
{
    fixture->add(QStringLiteral("first"), QStringLiteral("docx"), 0, QTime(8, 0));
    fixture->add(QStringLiteral("second"), QStringLiteral("docx"), 1, QTime(8, 0));
    fixture->add(QStringLiteral("second"), QStringLiteral("docx"), 1, QTime(9, 0));
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(shown.fill());
    QTRY_VERIFY(shown.row(1)->isBuilt());

    // Only the first document of a rebuild is open.
    QVERIFY(shown.row(0)->treeItem()->isExpanded());
    // The first icon stands for a collapsed document, the other for an expanded one.
    QVERIFY(!shown.row(0)->expandBtn()->isFirstIcon());
    KBackupTreeItemWidget* second = shown.row(1);
    QVERIFY(!second->treeItem()->isExpanded());
    QVERIFY(second->expandBtn()->isFirstIcon());
    // File rows are made when a document is first expanded; the click below brings the two into
    // being.
    QVERIFY(!second->hasFileRows());

    QTest::mouseClick(second->expandBtn(), Qt::LeftButton);
    QVERIFY(second->treeItem()->isExpanded());
    QVERIFY(!second->expandBtn()->isFirstIcon());
    QCOMPARE(second->fileRowWidgets().size(), 2);
    QTRY_VERIFY(second->fileRowWidgets().at(1)->isBuilt());
    QCOMPARE(second->fileRowWidgets().at(1)->timeText()->text(), QStringLiteral("09:00"));

    QTest::mouseClick(second->expandBtn(), Qt::LeftButton);
    // A second click must restore both the tree item and the icon.
    QVERIFY(!second->treeItem()->isExpanded());
    QVERIFY(second->expandBtn()->isFirstIcon());
}

void tst_KBackupTreeItemWidget::deleteDocument_data()
{
    QTest::addColumn<int>("answer");
    // The word the logged event must carry for this answer.
    QTest::addColumn<QString>("action");
    QTest::addRow("confirm") << 2 << "confirm";
    QTest::addRow("cancel") << 3 << "cancel";
    QTest::addRow("close") << 0 << "close";
}

void tst_KBackupTreeItemWidget::deleteDocument()
{
    QFETCH(int, answer);
    QFETCH(QString, action);
    const QString keep = fixture->add(QStringLiteral("keep"), QStringLiteral("docx"), 0, QTime(8, 0));
    const QStringList gone = {
        fixture->add(QStringLiteral("gone"), QStringLiteral("xlsx"), 1, QTime(8, 0), QStringLiteral("grix")),
        fixture->add(QStringLiteral("gone"), QStringLiteral("xlsx"), 1, QTime(9, 0), QStringLiteral("grix")),
    };
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(shown.fill());
    KBackupTreeItemWidget* document = shown.row(1);
    // fill() waited for the first row only, and this is the second.
    QTRY_VERIFY(document->isBuilt());
    QSignalSpy deleted(document, &KBackupTreeItemWidget::deleteFile);

    auto reply = answer == 0 ? ModalAnswer::closeTips() : ModalAnswer::answerTips(answer);
    // The delete button shows only under the pointer, so the row is entered before the click.
    sendEvent(document, QEvent::Enter);
    QTest::mouseClick(document->deleteBtn(), Qt::LeftButton);
    QVERIFY(reply->answered());
    QVERIFY(reply->seenText().contains(QStringLiteral("\"gone\"")));

    const bool confirmed = answer == 2;
    // Cancelling and closing must both leave everything as it was: no signal, both files on disk
    // and the document still listed.
    QCOMPARE(deleted.count(), confirmed ? 1 : 0);
    for (const QString& path : gone)
        QCOMPARE(QFile::exists(path), !confirmed);
    QVERIFY(QFile::exists(keep));
    QStringList names;
    const auto listed = BackupFixture::entries();
    for (const KBakcupFileInfoStorage& entry : listed)
        names.append(entry.name);
    // Sorted because the order of the catalogue is not what is tested here.
    names.sort();
    QCOMPARE(names, confirmed ? QStringList{"keep"} : QStringList({"gone", "keep"}));

    const QList<orbalis::standin::DcEvent> pops = BackupFixture::events(QStringLiteral("pop"));
    // One event is logged whichever way the question ends; its action tells the three answers
    // apart.
    QCOMPARE(pops.size(), 1);
    QCOMPARE(pops.at(0).fields.value(QStringLiteral("type")), QStringLiteral("backup_delete"));
    QCOMPARE(pops.at(0).fields.value(QStringLiteral("action")), action);
    QCOMPARE(pops.at(0).fields.value(QStringLiteral("remark")), QStringLiteral("backup_delete:del_all:1"));
    QCOMPARE(pops.at(0).fields.value(QStringLiteral("role")), QStringLiteral("NoLogin"));
}

void tst_KBackupTreeItemWidget::deleteDocumentWithFileInUse()
{
    const QString first = fixture->add(QStringLiteral("<b>Budget<br>"), QStringLiteral("xlsx"), 0,
                                       QTime(8, 0), QStringLiteral("grix"));
    // The file in use lies between two free ones, so the test shows that deleting goes on after a
    // failure and does not stop at it.
    const QString held = fixture->add(QStringLiteral("<b>Budget<br>"), QStringLiteral("xlsx"), 0,
                                      QTime(9, 0), QStringLiteral("grix"));
    const QString last = fixture->add(QStringLiteral("<b>Budget<br>"), QStringLiteral("xlsx"), 0,
                                      QTime(10, 0), QStringLiteral("grix"));
    BackupFixture::rescan();
    BackupFixture::keepInUse({held});
    ShownList shown;
    QVERIFY(shown.fill());
    KBackupTreeItemWidget* document = shown.row(0);

    QStringList texts;
    // Gives the confirming answer to every question and collects the texts in order. It writes
    // into texts, which is declared first and so outlives it.
    auto replies = ModalAnswer::answerEachTips(2, &texts);
    sendEvent(document, QEvent::Enter);
    QTest::mouseClick(document->deleteBtn(), Qt::LeftButton);

    // First the question, then the report of the file in use.
    QCOMPARE(texts.size(), 2);
    // The name has tags in it and must appear in the message as typed.
    QVERIFY(texts.at(1).contains(QStringLiteral("\"<b>Budget<br>\" is in use")));
    QVERIFY(!QFile::exists(first));
    QVERIFY(QFile::exists(held));
    QVERIFY(!QFile::exists(last));
    const QVector<KBakcupFileInfoStorage> entries = BackupFixture::entries();
    QCOMPARE(entries.size(), 1);
    // The catalogue must match the disk: the document stays, with the held file as its single
    // backup.
    QCOMPARE(entries.at(0).files.size(), 1);
    QCOMPARE(entries.at(0).files.at(0).filePath, held);
}

void tst_KBackupTreeItemWidget::deleteDocumentWithVanishedFiles_data()
{
    QTest::addColumn<int>("vanished");
    QTest::addRow("one of two gone") << 1;
    QTest::addRow("all gone") << 2;
}

void tst_KBackupTreeItemWidget::deleteDocumentWithVanishedFiles()
{
    QFETCH(int, vanished);
    const QString keep = fixture->add(QStringLiteral("keep"), QStringLiteral("docx"), 0, QTime(8, 0));
    const QStringList gone = {
        fixture->add(QStringLiteral("gone"), QStringLiteral("docx"), 1, QTime(8, 0)),
        fixture->add(QStringLiteral("gone"), QStringLiteral("docx"), 1, QTime(9, 0)),
    };
    // The catalogue has to learn of the files before they are removed, or there would be no row
    // left to delete.
    BackupFixture::rescan();
    // Removed behind the catalogue's back, as a cleaner or the user might.
    for (int i = 0; i < vanished; ++i)
        QVERIFY(QFile::remove(gone.at(i)));
    ShownList shown;
    QVERIFY(shown.fill());
    KBackupTreeItemWidget* document = shown.row(1);
    QTRY_VERIFY(document->isBuilt());
    // The row is still listed even when both of its files are gone.
    QCOMPARE(document->backupRecord().fileName, QStringLiteral("gone"));

    QStringList texts;
    auto replies = ModalAnswer::answerEachTips(2, &texts);
    sendEvent(document, QEvent::Enter);
    QTest::mouseClick(document->deleteBtn(), Qt::LeftButton);

    // Only the question: nothing failed, and the document leaves the catalogue.
    QCOMPARE(texts.size(), 1);
    for (const QString& path : gone)
        QVERIFY(!QFile::exists(path));
    QVERIFY(QFile::exists(keep));
    const QVector<KBakcupFileInfoStorage> entries = BackupFixture::entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).name, QStringLiteral("keep"));
}

void tst_KBackupTreeItemWidget::partsShowWithTheRow_data()
{
    QTest::addColumn<bool>("documentRow");
    QTest::addColumn<bool>("parentShown");
    QTest::addRow("document row") << true << true;
    QTest::addRow("file row") << false << true;
    QTest::addRow("document row under a hidden parent") << true << false;
    QTest::addRow("file row under a hidden parent") << false << false;
}

// A row turns visible with its parts built, filled and visible, in the same step: no
// empty row is ever painted, and its parts need no second layout and paint. Under a
// hidden parent it builds nothing until that parent shows.
void tst_KBackupTreeItemWidget::partsShowWithTheRow()
{
    QFETCH(bool, documentRow);
    QFETCH(bool, parentShown);
    KBackupFileRecord record;
    record.fileName = QStringLiteral("Quarterly report");
    record.docSuffix = QStringLiteral(".docx");
    // A fixed date will do, since the record is written by hand and nothing here is compared with
    // today.
    record.backupTime = QDateTime(QDate(2026, 5, 4), QTime(9, 5));
    QWidget parent;
    parent.resize(720, 60);
    if (parentShown) {
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
    }
    // The parent owns the row and deletes it at the end of the test. There is no tree item, so the
    // row has to build and show without one.
    auto* row = new KBackupTreeItemWidget(&parent, nullptr, documentRow);
    row->setRecord(record);
    row->resize(674, 38);
    row->show();
    // Under a hidden parent show() only marks the row to appear later, so nothing may be built
    // yet.
    QCOMPARE(row->isBuilt(), parentShown);
    if (!parentShown) {
        parent.show();
        // Checked without waiting: the parts must be built inside the parent's show(), not on a
        // later turn of the event loop.
        QVERIFY(row->isBuilt());
    }
    QVERIFY(row->isVisible());
    QVERIFY(row->nameText()->isVisible());
    QVERIFY(row->timeText()->isVisible());
    // The same record reads as a day on a document row and as a time on a file row.
    QCOMPARE(row->timeText()->text(), documentRow ? QStringLiteral("2026/05/04") : QStringLiteral("09:05"));
    // The suffix in the record has its own dot, so a file row shows name and suffix simply joined.
    QCOMPARE(row->nameText()->fullText(),
             documentRow ? QStringLiteral("Quarterly report") : QStringLiteral("Quarterly report.docx"));
}

SAVRIX_TEST_MAIN(tst_KBackupTreeItemWidget)
#include "tst_kbackuptreeitemwidget.moc"
