#include "backupfixture.h"

#include "localbackup/kbackupfileinfowidget.h"
#include "localbackup/kbackuptreeitemwidget.h"
#include "localbackup/klocalbackupheaderwidget.h"
#include "localbackup/klocalbackuppage.h"
#include "tests/common/modalhelper.h"
#include "tests/common/savrixtestmain.h"
#include "tests/common/zoneahead.h"
#include "widgets/kaccessibility.h"
#include "widgets/ktwoiconbutton.h"
#include "widgets/savrixlabel.h"

#include <QAccessible>
#include <QCheckBox>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// What a screen reader finds in the window's status line.
QString spokenStatus(QWidget* widget)
{
    auto* line = widget->window()->findChild<QWidget*>(QStringLiteral("savrixAnnouncement"));
    QAccessibleInterface* iface = line ? QAccessible::queryAccessibleInterface(line) : nullptr;
    if (!iface || !line->isVisible() || iface->role() != QAccessible::Notification)
        return QString();
    return iface->text(QAccessible::Name);
}

} // namespace

class tst_BackupListKeyboard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void deleteButtonIsATabStopThatPresses();
    void deleteKeyAsksTheButtonsQuestion_data();
    void deleteKeyAsksTheButtonsQuestion();
    void arrowsAndReturnExpandAndCollapse();
    void clickOnARowGivesTheListTheKeys();
    void returnOpensAFileCtrlReturnOpensAll();
    void spaceTicksAndFocusScrollsToTheRow();
    void cellsAndHeaderSpeak();
    void searchAndDeletionAreAnnounced();

private:
    // Three documents, newest first: alpha (today), charlie (yesterday), bravo (two days).
    void addThreeDocuments();
    bool show(int documents = 0);
    QTreeWidget* tree() const { return list->treeWidget(); }
    void setCurrent(int document, int file = -1);
    QStringList paths(const QString& name) const;

    std::unique_ptr<BackupFixture> fixture;
    std::unique_ptr<KBackupFileInfoWidget> list;
    QHash<QString, QStringList> files;
};

void tst_BackupListKeyboard::initTestCase()
{
    useZoneADayAheadOfUtc();
}

void tst_BackupListKeyboard::init()
{
    fixture = std::make_unique<BackupFixture>();
}

void tst_BackupListKeyboard::cleanup()
{
    list.reset();
    fixture.reset();
    files.clear();
    QVERIFY(ModalAnswer::visibleTopLevels().isEmpty());
}

void tst_BackupListKeyboard::addThreeDocuments()
{
    files["alpha"] = QStringList{fixture->add("alpha", "docx", 0, QTime(8, 0))};
    files["charlie"] = QStringList{fixture->add("charlie", "xlsx", 1, QTime(8, 0), "grix"),
                        fixture->add("charlie", "xlsx", 1, QTime(9, 0), "grix")};
    files["bravo"] = QStringList{fixture->add("bravo", "pptx", 2, QTime(8, 0), "pptx"),
                      fixture->add("bravo", "pptx", 2, QTime(8, 30), "pptx")};
}

bool tst_BackupListKeyboard::show(int documents)
{
    for (int i = 0; i < documents; ++i)
        fixture->add(QStringLiteral("doc%1").arg(i, 2, 10, QLatin1Char('0')), "docx", i % 25,
                     QTime(8, i % 60));
    list = BackupFixture::shownList();
    return list && QTest::qWaitFor([this] { return list->documentRow(0) && list->documentRow(0)->isBuilt(); });
}

void tst_BackupListKeyboard::setCurrent(int document, int file)
{
    QTreeWidgetItem* item = tree()->topLevelItem(document);
    if (file >= 0)
        item = item->child(file);
    tree()->setCurrentItem(item);
}

QStringList tst_BackupListKeyboard::paths(const QString& name) const
{
    return files.value(name);
}

void tst_BackupListKeyboard::deleteButtonIsATabStopThatPresses()
{
    addThreeDocuments();
    QVERIFY(show());
    // The stop before it is "File Name", after which it shows.
    SavrixLabel* before = list->headerWidget()->nameCaption();
    SavrixLabel* deleteButton = list->headerWidget()->deleteText();
    // Nothing ticked: "delete(0)" is no stop.
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != deleteButton);

    setCurrent(1);
    QTest::keyClick(tree(), Qt::Key_Space);
    QCOMPARE(deleteButton->fullText(), QStringLiteral("delete(1)"));
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), deleteButton);
    QCOMPARE(QAccessible::queryAccessibleInterface(deleteButton)->role(), QAccessible::Button);

    auto reply = ModalAnswer::answerTips(3);
    QTest::keyClick(deleteButton, Qt::Key_Return);
    QVERIFY(reply->answered());
    QVERIFY(reply->seenText().startsWith(QLatin1String("About to delete all backup files were selected")));
    const QStringList charlie = paths("charlie");
    for (const QString& path : charlie)
        QVERIFY(QFile::exists(path));

    // A screen reader presses it as a button: the same question.
    QAccessibleActionInterface* actions =
        QAccessible::queryAccessibleInterface(deleteButton)->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    auto again = ModalAnswer::answerTips(3);
    actions->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(again->answered());
    QCOMPARE(again->seenText(), reply->seenText());
}

void tst_BackupListKeyboard::deleteKeyAsksTheButtonsQuestion_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("currentFile");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("gone");
    QTest::addRow("current document alone")
        << 1 << -1 << QList<int>{} << "About to delete all backup files of \"charlie\""
        << QStringList{"charlie"};
    QTest::addRow("from one of its files")
        << 0 << 0 << QList<int>{} << "About to delete all backup files of \"alpha\""
        << QStringList{"alpha"};
    QTest::addRow("ticked documents together")
        << 0 << -1 << QList<int>{1, 2} << "About to delete all backup files were selected"
        << QStringList{"charlie", "bravo"};
}

void tst_BackupListKeyboard::deleteKeyAsksTheButtonsQuestion()
{
    QFETCH(int, current);
    QFETCH(int, currentFile);
    QFETCH(QList<int>, ticked);
    QFETCH(QString, question);
    QFETCH(QStringList, gone);
    addThreeDocuments();
    QVERIFY(show());
    QSignalSpy done(list.get(), &KBackupFileInfoWidget::deleteFileNotify);
    for (int row : qAsConst(ticked)) {
        setCurrent(row);
        QTest::keyClick(tree(), Qt::Key_Space);
    }
    setCurrent(current, currentFile);

    // Cancel first: nothing goes.
    auto cancel = ModalAnswer::answerTips(3);
    QTest::keyClick(tree(), Qt::Key_Delete);
    QVERIFY(cancel->answered());
    QVERIFY2(cancel->seenText().startsWith(question), qPrintable(cancel->seenText()));
    for (const QStringList& kept : qAsConst(files))
        for (const QString& path : kept)
            QVERIFY(QFile::exists(path));

    auto confirm = ModalAnswer::answerTips(2);
    QTest::keyClick(tree(), Qt::Key_Delete);
    QVERIFY(confirm->answered());
    QTRY_VERIFY(done.count() >= 1);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        for (const QString& path : it.value())
            QTRY_COMPARE(QFile::exists(path), !gone.contains(it.key()));
    }
}

void tst_BackupListKeyboard::arrowsAndReturnExpandAndCollapse()
{
    addThreeDocuments();
    QVERIFY(show());
    QTreeWidgetItem* charlie = tree()->topLevelItem(1);
    QVERIFY(!charlie->isExpanded());
    setCurrent(1);
    QTest::keyClick(tree(), Qt::Key_Right);
    QVERIFY(charlie->isExpanded());
    KBackupTreeItemWidget* row = list->documentRow(1);
    QVERIFY(row->hasFileRows());
    QVERIFY(!row->expandBtn()->isFirstIcon());
    QTest::keyClick(tree(), Qt::Key_Left);
    QVERIFY(!charlie->isExpanded());
    QVERIFY(row->expandBtn()->isFirstIcon());
    QTest::keyClick(tree(), Qt::Key_Return);
    QVERIFY(charlie->isExpanded());
    QTest::keyClick(tree(), Qt::Key_Return);
    QVERIFY(!charlie->isExpanded());
    QTest::keyClick(tree(), Qt::Key_Plus);
    QVERIFY(charlie->isExpanded());
}

// The list took the keys only once Tab reached it: after a click on a row, Down and
// Delete did nothing.
void tst_BackupListKeyboard::clickOnARowGivesTheListTheKeys()
{
    addThreeDocuments();
    QVERIFY(show());
    tree()->clearFocus();
    QVERIFY(!tree()->hasFocus());
    KBackupTreeItemWidget* charlie = list->documentRow(1);
    QTest::mouseClick(charlie, Qt::LeftButton, {}, QPoint(charlie->width() / 2, charlie->height() / 2));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(tree()));
    QCOMPARE(tree()->currentItem(), tree()->topLevelItem(1));
    QTest::keyClick(tree(), Qt::Key_Down);
    QCOMPARE(tree()->currentItem(), tree()->topLevelItem(2));
    auto reply = ModalAnswer::answerTips(3);
    QTest::keyClick(tree(), Qt::Key_Delete);
    QVERIFY(reply->answered());
    QVERIFY2(reply->seenText().contains(QStringLiteral("bravo")), qPrintable(reply->seenText()));
}

void tst_BackupListKeyboard::returnOpensAFileCtrlReturnOpensAll()
{
    addThreeDocuments();
    QVERIFY(show());
    setCurrent(0, 0);
    QTest::keyClick(tree(), Qt::Key_Return);
    QTRY_COMPARE(fixture->launches().size(), 1);
    QCOMPARE(fixture->launches().first(), QStringList{"/ovix"} + paths("alpha"));
    QCOMPARE(BackupFixture::events("backupfile").constLast().fields.value("open_type"),
             QStringLiteral("one_btn_click"));

    // All backups of a day, after the same question as "Open All".
    setCurrent(1);
    auto reply = ModalAnswer::answerTips(2);
    QTest::keyClick(tree(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(reply->answered());
    QVERIFY(reply->seenText().startsWith(QLatin1String("About to open all backup files of charlie")));
    QTRY_COMPARE(fixture->launches().size(), 2);
    QCOMPARE(BackupFixture::events("backupfile").constLast().fields.value("open_type"),
             QStringLiteral("all"));
}

void tst_BackupListKeyboard::spaceTicksAndFocusScrollsToTheRow()
{
    QVERIFY(show(40));
    QVERIFY(list->documentRowCount() >= 25);
    const int target = list->documentRowCount() - 1;
    QTreeWidgetItem* last = tree()->topLevelItem(target);
    QVERIFY(!tree()->viewport()->rect().contains(tree()->visualItemRect(last)));
    setCurrent(0);
    for (int i = 0; i < 200 && tree()->currentItem() != last; ++i)
        QTest::keyClick(tree(), Qt::Key_Down);
    QCOMPARE(tree()->currentItem(), last);
    // The row that has the focus is in sight, with its widget made.
    QVERIFY(tree()->viewport()->rect().contains(tree()->visualItemRect(last)));
    QTRY_VERIFY(list->documentRow(target) && list->documentRow(target)->isVisible());

    QTest::keyClick(tree(), Qt::Key_Space);
    QVERIFY(list->documentRow(target)->isChecked());
    QVERIFY(list->documentRow(target)->selectBox()->isChecked());
    QCOMPARE(list->selection(), QList<QTreeWidgetItem*>{last});
    QCOMPARE(list->headerWidget()->deleteText()->fullText(), QStringLiteral("delete(1)"));
    QTest::keyClick(tree(), Qt::Key_Space);
    QVERIFY(list->selection().isEmpty());
}

void tst_BackupListKeyboard::cellsAndHeaderSpeak()
{
    addThreeDocuments();
    QVERIFY(show());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tree());
    QAccessibleTableInterface* table = iface->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->columnCount(), 3);
    QStringList captions;
    for (int c = 0; c < 3; ++c)
        captions.append(table->columnDescription(c));
    QCOMPARE(captions, QStringList({"File Name", "Size", "Backup Time"}));

    const auto cells = [table](int row) {
        QStringList texts;
        for (int c = 0; c < 3; ++c)
            texts.append(table->cellAt(row, c)->text(QAccessible::Name));
        return texts;
    };
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    // Row 0 is alpha, open; row 1 its one file; row 2 charlie, closed.
    // The first cell also says the whole row, for readers that skip hidden cells.
    QCOMPARE(cells(0), QStringList({"alpha, 1 backup files, " + today, "1 backup files", today}));
    QCOMPARE(cells(1),
             QStringList({"alpha.docx, 0KB, " + today + " 08:00", "0KB", today + " 08:00"}));
    QVERIFY(cells(2).constFirst().startsWith(QLatin1String("charlie, 2 backup files, ")));
    QVERIFY(!table->cellAt(0, 0)->text(QAccessible::Description).isEmpty());
}

void tst_BackupListKeyboard::searchAndDeletionAreAnnounced()
{
    addThreeDocuments();
    KLocalBackupPage page;
    page.resize(720, 480);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.onSearchBackupFile(QStringLiteral("a"), CategoryAll);
    QCOMPARE(KAccessibility::lastAnnouncement(&page), QStringLiteral("3 documents found"));
    page.onSearchBackupFile(QStringLiteral("charl"), CategoryAll);
    QCOMPARE(KAccessibility::lastAnnouncement(&page), QStringLiteral("1 documents found"));
    QCOMPARE(spokenStatus(&page), QStringLiteral("1 documents found"));

    // A run of the worker, then one row's own deletion.
    KBackupFileInfoWidget* shown = page.fileList();
    QTRY_VERIFY(shown->documentRow(0) && shown->documentRow(0)->isBuilt());
    shown->documentRow(0)->selectBox()->click();
    auto confirm = ModalAnswer::answerTips(2);
    shown->onDeleteSelectItems();
    QVERIFY(confirm->answered());
    QTRY_COMPARE(KAccessibility::lastAnnouncement(&page),
                 QStringLiteral("The selected backups were deleted"));
    const QStringList charlie = paths("charlie");
    for (const QString& path : charlie)
        QVERIFY(!QFile::exists(path));

    page.onSearchBackupFile(QString(), CategoryAll);
    QTRY_VERIFY(shown->documentRow(0) && shown->documentRow(0)->isBuilt());
    auto again = ModalAnswer::answerTips(2);
    shown->documentRow(0)->askDelete();
    QVERIFY(again->answered());
    QCOMPARE(KAccessibility::lastAnnouncement(&page),
             QStringLiteral("The backups of \"alpha\" were deleted"));
    QCOMPARE(spokenStatus(&page), QStringLiteral("The backups of \"alpha\" were deleted"));
}

SAVRIX_TEST_MAIN(tst_BackupListKeyboard)
#include "tst_backuplistkeyboard.moc"
