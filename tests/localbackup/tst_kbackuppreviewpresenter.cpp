#include "backupfixture.h"

#include "docmaker/kdocumentmaker.h"
#include "preview/kpreviewservice.h"
#include "localbackup/kbackupfileinfowidget.h"
#include "localbackup/kbackuppreviewpresenter.h"
#include "localbackup/kbackuptreeitemwidget.h"
#include "tests/common/modalhelper.h"
#include "tests/common/savrixtestmain.h"
#include "widgets/kpreviewcard.h"
#include "widgets/savrixpictureboxex.h"

#include <QAccessible>
#include <QCheckBox>
#include <QShortcut>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

// The list's preview card, the accessible texts of its file rows and the question before
// a damaged backup opens.
class tst_KBackupPreviewPresenter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void cardShowsAndCloses_data();
    void cardShowsAndCloses();
    void damagedBackupIsNamedSo();
    void damagedBackupAsksBeforeOpening_data();
    void damagedBackupAsksBeforeOpening();
    void openingWaitsForItsCheck_data();
    void openingWaitsForItsCheck();

private:
    // report: two versions today (file rows 0 and 1 of document 0); budget: cut short,
    // or whole.
    void addBackups(bool budgetWhole = false);
    void setBudget(bool whole);
    // Opens the first backup of a document: by Return, its button, a double click, or the
    // document's "Open All" (whose own question the caller answers).
    void open(const QString& way, int document);
    bool show();
    QTreeWidget* tree() const { return list->treeWidget(); }
    KBackupPreviewPresenter* presenter() const { return list->previewPresenter(); }
    QTreeWidgetItem* fileItem(int document, int file) const
    {
        return tree()->topLevelItem(document)->child(file);
    }
    KBackupTreeItemWidget* fileRow(int document, int file) const
    {
        return qobject_cast<KBackupTreeItemWidget*>(tree()->itemWidget(fileItem(document, file), 0));
    }

    std::unique_ptr<BackupFixture> fixture;
    std::unique_ptr<KBackupFileInfoWidget> list;
    QStringList report;
    QString budget;
};

void tst_KBackupPreviewPresenter::init()
{
    fixture = std::make_unique<BackupFixture>();
}

void tst_KBackupPreviewPresenter::cleanup()
{
    list.reset();
    fixture.reset();
    QVERIFY(ModalAnswer::visibleTopLevels().isEmpty());
}

void tst_KBackupPreviewPresenter::addBackups(bool budgetWhole)
{
    report = QStringList{fixture->add("report", "docx", 0, QTime(8, 0)), fixture->add("report", "docx", 0, QTime(9, 0))};
    writeBytes(report.at(0), kdocumentmaker::docx({"Quarterly report", "Revenue grew by eleven percent"}, 2));
    writeBytes(report.at(1), kdocumentmaker::docx({"Quarterly report", "Revenue grew by twelve percent"}, 3));
    budget = fixture->add("budget", "xlsx", 1, QTime(8, 0), "grix");
    setBudget(budgetWhole);
}

void tst_KBackupPreviewPresenter::setBudget(bool whole)
{
    const QByteArray sheet = kdocumentmaker::xlsx({{{"Item", "Cost"}}});
    writeBytes(budget, whole ? sheet : sheet.left(sheet.size() / 2));
}

void tst_KBackupPreviewPresenter::open(const QString& way, int document)
{
    if (way == QLatin1String("return")) {
        tree()->setCurrentItem(fileItem(document, 0));
        QTest::keyClick(tree(), Qt::Key_Return);
    } else if (way == QLatin1String("button")) {
        emit fileRow(document, 0)->openBtn()->clicked();
    } else if (way == QLatin1String("double click")) {
        QTest::mouseDClick(fileRow(document, 0), Qt::LeftButton);
    } else {
        auto* row = qobject_cast<KBackupTreeItemWidget*>(tree()->itemWidget(tree()->topLevelItem(document), 0));
        QVERIFY(row);
        row->askOpenAll();
    }
}

bool tst_KBackupPreviewPresenter::show()
{
    list = BackupFixture::shownList();
    return list && QTest::qWaitFor([this] { return fileRow(0, 1) && fileRow(0, 1)->isBuilt(); });
}

void tst_KBackupPreviewPresenter::cardShowsAndCloses_data()
{
    QTest::addColumn<QString>("open");  // rest or space
    QTest::addColumn<QString>("close"); // escape, escape elsewhere (focus off the list), space or away
    for (const char* open : {"rest", "space"}) {
        for (const char* close : {"escape", "escape elsewhere", "space", "away"})
            QTest::addRow("%s, then %s", open, close) << open << close;
    }
}

void tst_KBackupPreviewPresenter::cardShowsAndCloses()
{
    QFETCH(QString, open);
    QFETCH(QString, close);
    addBackups();
    QVERIFY(show());
    tree()->setCurrentItem(fileItem(0, 1));
    if (open == QLatin1String("rest")) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(fileRow(0, 1), &enter);
    } else {
        QTest::keyClick(tree(), Qt::Key_Space);
    }
    QTRY_VERIFY(presenter()->isCardShown());
    QCOMPARE(presenter()->cardItem(), fileItem(0, 1));
    // Filled in once the worker has read the backup and the one before it.
    const QStringList expected{"Word document, 3 pages", "Quarterly report", "Revenue grew by twelve percent",
                               QStringLiteral("Since the backup of %1: 1 word added, 1 word removed")
                                   .arg(QDateTime(QDate::currentDate(), QTime(8, 0)).toString("yyyy/MM/dd hh:mm")),
                               QString::fromUtf8("…report Revenue grew by [-eleven] [+twelve] percent…")};
    QTRY_COMPARE(presenter()->card()->text().split(QLatin1Char('\n')), expected);
    // The row's accessible description is the card's text, then its keys.
    QCOMPARE(fileItem(0, 1)->data(0, Qt::AccessibleDescriptionRole).toString(),
             presenter()->card()->text() + QStringLiteral("\nReturn opens the backup"));
    QVERIFY(!fileItem(0, 1)->data(0, Qt::AccessibleTextRole).toString().contains("damaged"));

    // An Escape that only closes the card reaches nothing else.
    QShortcut onEscape(Qt::Key_Escape, list.get());
    QSignalSpy escaped(&onEscape, &QShortcut::activated);
    if (close == QLatin1String("escape")) {
        QTest::keyClick(tree(), Qt::Key_Escape);
    } else if (close == QLatin1String("escape elsewhere")) {
        QWidget* other = list->findChild<QCheckBox*>(QStringLiteral("selectAllBox"));
        QVERIFY(other);
        other->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(other->hasFocus());
        QTest::keyClick(other, Qt::Key_Escape);
    } else if (close == QLatin1String("space")) {
        QTest::keyClick(tree(), Qt::Key_Space);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(fileRow(0, 1), &leave);
    }
    QVERIFY(!presenter()->isCardShown());
    QCOMPARE(escaped.count(), 0);
    // Space on a file row never ticks anything.
    QCOMPARE(list->selection().size(), 0);
    // With the card gone, Escape is the window's again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(escaped.count(), 1);
}

void tst_KBackupPreviewPresenter::damagedBackupIsNamedSo()
{
    addBackups();
    QVERIFY(show());
    QTRY_VERIFY(presenter()->isDamaged(budget));
    tree()->topLevelItem(1)->setExpanded(true);
    QTreeWidgetItem* item = fileItem(1, 0);
    QVERIFY(item->data(0, Qt::AccessibleTextRole).toString().startsWith("budget.xlsx, damaged, "));
    // The row's own widget, which a screen reader meets as it shows, says the same.
    QTRY_VERIFY(fileRow(1, 0) && fileRow(1, 0)->isBuilt());
    QCOMPARE(QAccessible::queryAccessibleInterface(fileRow(1, 0))->text(QAccessible::Name),
             item->data(0, Qt::AccessibleTextRole).toString());
    QVERIFY(!QAccessible::queryAccessibleInterface(fileRow(0, 0))->text(QAccessible::Name).contains("damaged"));
    QTRY_VERIFY(item->data(0, Qt::AccessibleDescriptionRole).toString().contains(
        "Damaged: its table of contents is missing or broken"));
    QVERIFY(!presenter()->isDamaged(report.at(0)));
}

void tst_KBackupPreviewPresenter::damagedBackupAsksBeforeOpening_data()
{
    QTest::addColumn<int>("document");
    QTest::addColumn<QString>("way");   // return, button, double click, open all
    // checked: damaged when the background check read it; damaged later: whole then,
    // damaged since; repaired later: damaged then, whole since.
    QTest::addColumn<QString>("budget");
    QTest::addColumn<int>("answer");    // role pressed on the damaged question; -1: none asked
    QTest::addColumn<int>("launches");
    for (const char* way : {"return", "button", "double click", "open all"}) {
        QTest::addRow("%s, cancel", way) << 1 << way << "checked" << 3 << 0;
        QTest::addRow("%s, open anyway", way) << 1 << way << "checked" << 2 << 1;
        // The background check's answer is out of date: the opening checks again.
        QTest::addRow("%s, damaged since the check, cancel", way) << 1 << way << "damaged later" << 3 << 0;
        QTest::addRow("%s, repaired since the check: no question", way) << 1 << way << "repaired later" << -1 << 1;
    }
    QTest::addRow("whole backup: no question") << 0 << "return" << "checked" << -1 << 1;
}

void tst_KBackupPreviewPresenter::damagedBackupAsksBeforeOpening()
{
    QFETCH(int, document);
    QFETCH(QString, way);
    QFETCH(QString, budget);
    QFETCH(int, answer);
    QFETCH(int, launches);
    const bool later = budget != QLatin1String("checked");
    addBackups(budget == QLatin1String("damaged later"));
    QVERIFY(show());
    QTRY_VERIFY(presenter()->service()->isIdle());
    QCOMPARE(presenter()->isDamaged(this->budget), budget != QLatin1String("damaged later"));
    if (later)
        setBudget(budget == QLatin1String("repaired later"));
    tree()->topLevelItem(document)->setExpanded(true);
    QTRY_VERIFY(fileRow(document, 0) && fileRow(document, 0)->isBuilt());

    // "Open All" asks its own question first.
    std::unique_ptr<ModalAnswer> openAll;
    if (way == QLatin1String("open all"))
        openAll = ModalAnswer::answerTips(2);
    std::unique_ptr<ModalAnswer> damaged = ModalAnswer::answerTips(qMax(answer, 2));
    open(way, document);
    QTRY_COMPARE(fixture->launches().size(), launches);
    QCOMPARE(damaged->answered(), answer >= 0);
    if (answer >= 0)
        QVERIFY(damaged->seenText().startsWith("The backup \"budget.xlsx\" is damaged"));
}

void tst_KBackupPreviewPresenter::openingWaitsForItsCheck_data()
{
    QTest::addColumn<QString>("then"); // escape, check ends, too long
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("launches");
    QTest::addRow("Escape gives the opening up") << "escape" << false << 0;
    QTest::addRow("the question follows the check") << "check ends" << true << 0;
    // Given up after a while: it opens as it is, unchecked.
    QTest::addRow("a check that takes too long") << "too long" << false << 1;
}

void tst_KBackupPreviewPresenter::openingWaitsForItsCheck()
{
    QFETCH(QString, then);
    QFETCH(bool, asked);
    QFETCH(int, launches);
    addBackups(true);
    QVERIFY(show());
    QTRY_VERIFY(presenter()->service()->isIdle());
    setBudget(false);
    tree()->topLevelItem(1)->setExpanded(true);
    QTRY_VERIFY(fileRow(1, 0) && fileRow(1, 0)->isBuilt());
    // The check of the backup being opened waits here until released. The checking thread
    // may still hold the hook when this test is over: it shares the semaphore.
    auto release = std::make_shared<QSemaphore>();
    KPreviewService::setVerifyHook([release](const QString&) { release->acquire(); });
    auto unhook = qScopeGuard([release] {
        release->release(1000);
        KPreviewService::setVerifyHook({});
    });

    std::unique_ptr<ModalAnswer> damaged = ModalAnswer::answerTips(3);
    open("double click", 1);
    // The window goes on; beside the row, the card says what it waits for.
    QVERIFY(presenter()->isOpenPending());
    QVERIFY(presenter()->checkingCard() && presenter()->checkingCard()->isVisible());
    QCOMPARE(presenter()->checkingCard()->text(),
             QStringLiteral("Checking \"budget.xlsx\" before it opens...\nPress Esc to cancel"));
    QVERIFY(!damaged->answered());

    if (then == QLatin1String("escape")) {
        QTest::keyClick(tree(), Qt::Key_Escape);
        QVERIFY(!presenter()->isOpenPending());
        release->release(1000);
    } else if (then == QLatin1String("check ends")) {
        release->release(1000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!presenter()->isOpenPending(), KBackupPreviewPresenter::kCheckMillis + 5000);
    QVERIFY(!presenter()->checkingCard()->isVisible());
    QTRY_COMPARE(fixture->launches().size(), launches);
    QCOMPARE(damaged->answered(), asked);
}

SAVRIX_TEST_MAIN(tst_KBackupPreviewPresenter)
#include "tst_kbackuppreviewpresenter.moc"
