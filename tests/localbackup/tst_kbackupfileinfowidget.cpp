#include "backupfixture.h"

#include "host/klitestyle.h"
#include "host/standin/kdcinfoseams.h"
#include "host/standin/klitestyleseams.h"
#include "localbackup/kbackupfileinfowidget.h"
#include "localbackup/kbackuptreeitemwidget.h"
#include "localbackup/kremovebkfilesworker.h"
#include "localbackup/klocalbackupheaderwidget.h"
#include "tests/common/modalhelper.h"
#include "tests/common/savrixtestmain.h"
#include "tests/common/zoneahead.h"
#include "widgets/kfloattips.h"
#include "widgets/ktwoiconbutton.h"
#include "widgets/savrixlabel.h"
#include "widgets/savrixlink.h"
#include "widgets/savrixlinkex.h"
#include "widgets/savrixpictureboxex.h"

#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QThread>
#include <QTreeWidget>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif
#ifdef Q_OS_UNIX
#include <cstdio>
#include <unistd.h>
#endif

namespace {

std::unique_ptr<ModalAnswer> answer(int role)
{
    return role == 0 ? ModalAnswer::closeTips() : ModalAnswer::answerTips(role);
}

class ShownList
{
public:
    ShownList() : list(new KBackupFileInfoWidget)
    {
        list->resize(720, 380);
        list->show();
    }
    bool fill()
    {
        if (!QTest::qWaitForWindowExposed(list.get()))
            return false;
        QVector<KBakcupFileInfoStorage> entries = BackupFixture::catalogue()->getBackupFiles(
            CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
        list->onFilterBackupFiles(entries);
        // Rows out of sight have no widget until they come into it.
        return QTest::qWaitFor([this] {
            QTreeWidget* tree = list->treeWidget();
            for (int i = 0; i < list->documentRowCount(); ++i) {
                if (!tree->visualItemRect(tree->topLevelItem(i)).intersects(tree->viewport()->rect()))
                    continue;
                if (!list->documentRow(i) || !list->documentRow(i)->isBuilt())
                    return false;
            }
            return true;
        });
    }
    KBackupTreeItemWidget* row(int index) const { return list->documentRow(index); }
    QStringList rowNames() const
    {
        QStringList names;
        for (int i = 0; i < list->documentRowCount(); ++i)
            names.append(row(i)->backupRecord().fileName);
        return names;
    }
    QStringList expandedNames() const
    {
        QStringList names;
        for (int i = 0; i < list->documentRowCount(); ++i) {
            if (row(i)->treeItem()->isExpanded())
                names.append(row(i)->backupRecord().fileName);
        }
        return names;
    }
    void check(int index) { row(index)->selectBox()->click(); }
    KLocalBackupHeaderWidget* header() const { return list->headerWidget(); }
    QString deleteText() const { return header()->deleteText()->fullText(); }
    void pressDelete() { QTest::mouseClick(header()->deleteText(), Qt::LeftButton); }
    // Confirms the deletion of the checked rows and waits for the worker: the message it
    // ends with, empty when none.
    QString deleteCheckedAndWait()
    {
        QSignalSpy done(list.get(), &KBackupFileInfoWidget::deleteFileNotify);
        QStringList texts;
        auto replies = ModalAnswer::answerEachTips(2, &texts);
        pressDelete();
        if (!QTest::qWaitFor([&done] { return done.count() == 1; }))
            return QStringLiteral("<the deletion never ended>");
        return texts.value(1);
    }

    std::unique_ptr<KBackupFileInfoWidget> list;
};

QStringList namesOfEntries()
{
    QStringList names;
    const auto fixtureEntries = BackupFixture::entries();
    for (const KBakcupFileInfoStorage& entry : fixtureEntries)
        names.append(entry.name);
    names.sort();
    return names;
}

} // namespace

class tst_KBackupFileInfoWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void selectAllFollowsTheRows();
    void sortCaptions_data();
    void sortCaptions();
    void showingAgainClearsTheSelection();
    void sortShowsItselfAndKeepsDaysNewestFirst();
    void captionsSitOverTheirColumns_data();
    void captionsSitOverTheirColumns();
    void rowsComingIntoSightKeepTheirMarks();
    void footerLinkOpensSettings();
    void deleteSelectedAsksFirst_data();
    void deleteSelectedAsksFirst();
    void openingReachesTheLauncher_data();
    void openingReachesTheLauncher();
    void deleteLabelShowsTheWholeCount_data();
    void deleteLabelShowsTheWholeCount();
    void shortTranslationsKeepTheCaptionsOverTheirColumns();
    void scrollBarTakesTheListStyleUnderAStyledPage();
    void openingVanishedBackupsSaysSo_data();
    void openingVanishedBackupsSaysSo();
    void openingANameThatIsNoText_data();
    void openingANameThatIsNoText();
    void bigDocumentGivesWidgetsOnlyToRowsInSight();
    void deletionWithFilesInUse_data();
    void deletionWithFilesInUse();
    void deletionFromAFolderThatCannotBeWritten_data();
    void deletionFromAFolderThatCannotBeWritten();
    void deletionOfANameThatIsNoText();
    void cancelFromTheStrip();
    void cancelAfterAFileInUseStillNamesIt();
    void secondDeletionWhileOneRunsIsRefused();
    void secondDeletionAfterTheFirstRuns();
    void destroyingTheListWaitsForTheDeletion();
    void rowButtonsFollowThePointer_data();
    void rowButtonsFollowThePointer();

private:
    // Three documents, newest first: alpha (today), charlie (yesterday), bravo (two days).
    void addThreeDocuments();

    std::unique_ptr<BackupFixture> fixture;
    QStringList alpha, bravo, charlie;
    QHash<QString, QString> byLabel;
};

void tst_KBackupFileInfoWidget::initTestCase()
{
    useZoneADayAheadOfUtc();
}

void tst_KBackupFileInfoWidget::init()
{
    fixture = std::make_unique<BackupFixture>();
}

void tst_KBackupFileInfoWidget::cleanup()
{
    fixture.reset();
    QVERIFY(ModalAnswer::visibleTopLevels().isEmpty());
}

void tst_KBackupFileInfoWidget::addThreeDocuments()
{
    byLabel = {
        {"alpha 8", fixture->add("alpha", "docx", 0, QTime(8, 0))},
        {"charlie 8", fixture->add("charlie", "xlsx", 1, QTime(8, 0), "grix")},
        {"charlie 9", fixture->add("charlie", "xlsx", 1, QTime(9, 0), "grix")},
        {"bravo 8", fixture->add("bravo", "pptx", 2, QTime(8, 0), "pptx")},
        {"bravo 8.5", fixture->add("bravo", "pptx", 2, QTime(8, 30), "pptx")},
    };
    alpha = QStringList{byLabel["alpha 8"]};
    charlie = QStringList{byLabel["charlie 8"], byLabel["charlie 9"]};
    bravo = QStringList{byLabel["bravo 8"], byLabel["bravo 8.5"]};
    BackupFixture::rescan();
}

void tst_KBackupFileInfoWidget::selectAllFollowsTheRows()
{
    addThreeDocuments();
    ShownList shown;
    QVERIFY(shown.fill());
    QCheckBox* selectAll = shown.header()->selectAll();
    QCOMPARE(shown.deleteText(), QString());
    QVERIFY(!shown.header()->deleteText()->isEnabled());

    shown.check(0);
    QCOMPARE(shown.deleteText(), QStringLiteral("delete(1)"));
    QVERIFY(shown.header()->deleteText()->isEnabled());
    shown.check(2);
    QVERIFY(!selectAll->isChecked());
    shown.check(1);
    QVERIFY(selectAll->isChecked());
    QCOMPARE(shown.deleteText(), QStringLiteral("delete(3)"));
    QCOMPARE(shown.list->selection(),
             (QList<QTreeWidgetItem*>{shown.row(0)->treeItem(), shown.row(2)->treeItem(),
                                      shown.row(1)->treeItem()}));

    shown.check(2);
    QVERIFY(!selectAll->isChecked());
    QCOMPARE(shown.deleteText(), QStringLiteral("delete(2)"));

    selectAll->click();
    QCOMPARE(shown.deleteText(), QStringLiteral("delete(3)"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(shown.row(i)->selectBox()->isChecked());
    selectAll->click();
    QCOMPARE(shown.deleteText(), QString());
    QVERIFY(!shown.header()->deleteText()->isEnabled());
    QVERIFY(shown.list->selection().isEmpty());
    for (int i = 0; i < 3; ++i)
        QVERIFY(!shown.row(i)->selectBox()->isChecked());
}

void tst_KBackupFileInfoWidget::sortCaptions_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("order");
    QTest::addRow("as filled") << QStringList{} << QStringList{"alpha", "charlie", "bravo"};
    QTest::addRow("time once") << QStringList{"time"} << QStringList{"bravo", "charlie", "alpha"};
    QTest::addRow("time twice") << QStringList{"time", "time"}
                                << QStringList{"alpha", "charlie", "bravo"};
    QTest::addRow("name once") << QStringList{"name"} << QStringList{"charlie", "bravo", "alpha"};
    QTest::addRow("name twice") << QStringList{"name", "name"}
                                << QStringList{"alpha", "bravo", "charlie"};
    QTest::addRow("time then name") << QStringList{"time", "name"}
                                    << QStringList{"charlie", "bravo", "alpha"};
}

void tst_KBackupFileInfoWidget::sortCaptions()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, order);
    addThreeDocuments();
    ShownList shown;
    QVERIFY(shown.fill());
    shown.check(0);
    shown.check(1);

    for (const QString& caption : clicks) {
        SavrixLabel* label = caption == QLatin1String("time") ? shown.header()->timeCaption()
                                                              : shown.header()->nameCaption();
        QTest::mouseClick(label, Qt::LeftButton);
    }
    QCOMPARE(shown.rowNames(), order);
    QCOMPARE(shown.expandedNames(), QStringList{order.first()});
    if (!clicks.isEmpty()) {
        // A sort rebuilds the rows: every check mark is gone.
        QVERIFY(shown.list->selection().isEmpty());
        QCOMPARE(shown.deleteText(), QString());
        QTRY_VERIFY(shown.row(1)->isBuilt());
        for (int i = 0; i < 3; ++i)
            QVERIFY(!shown.row(i)->isChecked());
    }
}

void tst_KBackupFileInfoWidget::sortShowsItselfAndKeepsDaysNewestFirst()
{
    // Enough rows that the sort does not keep the filled order by chance.
    for (int day : {30, 0, 12, 3, 25, 7, 18, 1})
        fixture->add("report", "docx", day, QTime(8, 0));
    fixture->add("alpha", "docx", 1, QTime(8, 0));
    for (int i = 0; i < 24; ++i)
        fixture->add(QStringLiteral("memo %1").arg(i, 2, 10, QLatin1Char('0')), "docx", i % 9,
                     QTime(9, 0));
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(QTest::qWaitForWindowExposed(shown.list.get()));
    QVector<KBakcupFileInfoStorage> entries = BackupFixture::entries();
    shown.list->onFilterBackupFiles(entries);
    const QDate today = QDate::currentDate();
    // The first and last rows, and the days of "report" in the order shown.
    auto rows = [&shown, today] {
        QStringList found;
        KBackupFileInfoWidget* list = shown.list.get();
        const int count = list->documentRowCount();
        list->treeWidget()->scrollToBottom();
        for (int i = 0; i < count; ++i) {
            list->treeWidget()->scrollToItem(list->treeWidget()->topLevelItem(i));
            QCoreApplication::processEvents();
            if (!shown.row(i))
                return QStringList{QStringLiteral("row %1 has no widget").arg(i)};
            const KBackupFileRecord record = shown.row(i)->backupRecord();
            if (i == 0 || i == count - 1)
                found.append(record.fileName);
            else if (record.fileName == QLatin1String("report"))
                found.append(QString::number(record.backupTime.date().daysTo(today)));
        }
        return found;
    };
    auto names = [&shown] {
        return QStringList{shown.header()->nameCaption()->accessibleName(),
                           shown.header()->timeCaption()->accessibleName()};
    };
    QList<QImage> looks{shown.header()->grab().toImage()};
    QCOMPARE(names(), (QStringList{QString(), "Backup Time, sorted descending"}));

    struct Step { SavrixLabel* caption; QStringList order; QStringList spoken; };
    SavrixLabel* name = shown.header()->nameCaption();
    SavrixLabel* time = shown.header()->timeCaption();
    const QList<Step> steps{
        {name, {"report", "1", "3", "7", "12", "18", "25", "30", "alpha"},
         {"File Name, sorted descending", QString()}},
        {name, {"alpha", "0", "1", "3", "7", "12", "18", "25", "report"},
         {"File Name, sorted ascending", QString()}},
        {time, {}, {QString(), "Backup Time, sorted descending"}},
        {time, {}, {QString(), "Backup Time, sorted ascending"}},
    };
    for (const Step& step : steps) {
        QTest::mouseClick(step.caption, Qt::LeftButton);
        if (!step.order.isEmpty())
            QCOMPARE(rows(), step.order);
        shown.list->treeWidget()->scrollToTop();
        QCOMPARE(names(), step.spoken);
        looks.append(shown.header()->grab().toImage());
    }
    // Each order looks different: the arrow moves and turns. The first and the third
    // are the same order (newest first by time).
    QCOMPARE(looks.at(0), looks.at(3));
    for (int a = 0; a < looks.size(); ++a) {
        for (int b = a + 1; b < looks.size(); ++b) {
            if (!(a == 0 && b == 3))
                QVERIFY2(looks.at(a) != looks.at(b), qPrintable(QStringLiteral("%1 and %2").arg(a).arg(b)));
        }
    }
}

void tst_KBackupFileInfoWidget::captionsSitOverTheirColumns_data()
{
    QTest::addColumn<double>("scale");
    QTest::addRow("scale 1") << 1.0;
    QTest::addRow("scale 1.5") << 1.5;
    QTest::addRow("scale 2") << 2.0;
}

void tst_KBackupFileInfoWidget::captionsSitOverTheirColumns()
{
    QFETCH(double, scale);
    orbalis::standin::setDpiOverride(scale);
    // The next tests run at the screen's scale, whatever this one finds.
    struct ScaleReset
    {
        ~ScaleReset() { orbalis::standin::setDpiOverride(0); }
    } resetScale;
    addThreeDocuments();
    {
        ShownList shown;
        shown.list->resize(qRound(720 * scale), qRound(380 * scale));
        QVERIFY(shown.fill());
        KBackupTreeItemWidget* document = shown.row(0);
        KBackupTreeItemWidget* file = document ? document->fileRowWidgets().value(0) : nullptr;
        QTRY_VERIFY(file && file->isBuilt() && file->sizeText()->x() > 0);
        // A ticked row shows its "Open All" and delete in the column of "Operation".
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(document, &enter);
        KLocalBackupHeaderWidget* header = shown.header();
        QWidget* list = shown.list.get();
        auto left = [list](const QWidget* w) { return w->mapTo(list, QPoint(0, 0)).x(); };
        auto caption = [header](const char* name) {
            return header->findChild<SavrixLabel*>(QLatin1String(name));
        };
        const int slack = qRound(6 * scale);
        auto closeTo = [&left, slack](const QWidget* a, const QWidget* b) {
            if (qAbs(left(a) - left(b)) <= slack)
                return true;
            qWarning() << a->objectName() << "at" << left(a) << "over" << b->objectName() << "at" << left(b);
            return false;
        };
        QVERIFY(closeTo(caption("sizeCaption"), file->sizeText()));
        QVERIFY(closeTo(caption("timeLabel"), file->timeText()));
        QVERIFY(closeTo(caption("operationCaption"), document->openAllLink()));
        // "File Name" starts where the names do, or just after "Selete All" where that
        // text reaches over them.
        const int names = left(file->nameText());
        const int afterBox = left(header->selectAll()) + header->selectAll()->width();
        QVERIFY2(left(header->nameCaption()) <= qMax(names, afterBox + qRound(10 * scale)),
                 qPrintable(QStringLiteral("at %1, names at %2").arg(left(header->nameCaption())).arg(names)));
        // "Operation" ends before the divider does and before the scroll bar.
        const int operationEnd = left(caption("operationCaption")) + caption("operationCaption")->width();
        QVERIFY(operationEnd <= header->width() - 32);
        QTreeWidget* tree = shown.list->treeWidget();
        QVERIFY(operationEnd <= left(tree) + tree->width() - 8);
    }
}

void tst_KBackupFileInfoWidget::showingAgainClearsTheSelection()
{
    addThreeDocuments();
    ShownList shown;
    QVERIFY(shown.fill());
    shown.check(0);
    shown.check(2);
    QCOMPARE(shown.deleteText(), QStringLiteral("delete(2)"));

    shown.list->hide();
    shown.list->show();
    QVERIFY(shown.list->selection().isEmpty());
    QCOMPARE(shown.deleteText(), QString());
    QVERIFY(!shown.header()->selectAll()->isChecked());
    QVERIFY(!shown.row(0)->selectBox()->isChecked());
    QVERIFY(!shown.row(2)->selectBox()->isChecked());
}

void tst_KBackupFileInfoWidget::rowsComingIntoSightKeepTheirMarks()
{
    QStringList paths;
    for (int i = 0; i < 40; ++i)
        paths.append(fixture->add(QStringLiteral("doc %1").arg(i, 2, 10, QLatin1Char('0')), "docx",
                                  i, QTime(8, 0)));
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(QTest::qWaitForWindowExposed(shown.list.get()));
    QVector<KBakcupFileInfoStorage> entries = BackupFixture::entries();
    shown.list->onFilterBackupFiles(entries);
    QCOMPARE(shown.list->documentRowCount(), 40);
    // Rows far below the visible part have no widget yet.
    QVERIFY(!shown.row(39));

    shown.header()->selectAll()->click();
    QCOMPARE(shown.deleteText(), QStringLiteral("delete(40)"));
    shown.list->treeWidget()->scrollToBottom();
    KBackupTreeItemWidget* last = shown.row(39);
    QVERIFY(last);
    QCOMPARE(last->backupRecord().fileName, QStringLiteral("doc 39"));
    QTRY_VERIFY(last->isBuilt());
    QVERIFY(last->selectBox()->isChecked());

    // Unchecking a row that came late leaves the others checked.
    last->selectBox()->click();
    QCOMPARE(shown.deleteText(), QStringLiteral("delete(39)"));
    QVERIFY(!shown.header()->selectAll()->isChecked());

    QSignalSpy done(shown.list.get(), &KBackupFileInfoWidget::deleteFileNotify);
    auto reply = ModalAnswer::answerTips(2);
    shown.pressDelete();
    QVERIFY(reply->answered());
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(namesOfEntries(), QStringList{"doc 39"});
    QVERIFY(QFile::exists(paths.last()));
}

void tst_KBackupFileInfoWidget::footerLinkOpensSettings()
{
    addThreeDocuments();
    ShownList shown;
    QVERIFY(shown.fill());
    QTreeWidget* tree = shown.list->treeWidget();
    QCOMPARE(tree->topLevelItemCount(), 4);
    QCOMPARE(tree->itemWidget(tree->topLevelItem(3), 0), shown.list->footer());

    QSignalSpy settings(shown.list.get(), &KBackupFileInfoWidget::openSettingPage);
    QTest::mouseClick(shown.list->footer()->part(1), Qt::LeftButton);
    QCOMPARE(settings.count(), 1);
}

void tst_KBackupFileInfoWidget::deleteSelectedAsksFirst_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("action");
    QTest::addRow("confirm") << 2 << "confirm";
    QTest::addRow("cancel") << 3 << "cancel";
    QTest::addRow("close") << 0 << "close";
}

void tst_KBackupFileInfoWidget::deleteSelectedAsksFirst()
{
    QFETCH(int, role);
    QFETCH(QString, action);
    addThreeDocuments();
    ShownList shown;
    QVERIFY(shown.fill());
    QSignalSpy done(shown.list.get(), &KBackupFileInfoWidget::deleteFileNotify);

    // Nothing checked: nothing to ask.
    auto unexpected = ModalAnswer::answerTips(3);
    shown.pressDelete();
    QTest::qWait(30);
    QVERIFY(!unexpected->answered());
    unexpected.reset();

    shown.check(1);
    shown.check(2);
    auto reply = answer(role);
    shown.pressDelete();
    QVERIFY(reply->answered());

    const QList<orbalis::standin::DcEvent> pops = BackupFixture::events("pop");
    QCOMPARE(pops.size(), 1);
    QCOMPARE(pops.at(0).fields.value("type"), QStringLiteral("backup_delete"));
    QCOMPARE(pops.at(0).fields.value("action"), action);
    QCOMPARE(pops.at(0).fields.value("remark"), QStringLiteral("backup_delete:del_select:2-3"));
    QCOMPARE(pops.at(0).fields.value("role"), QStringLiteral("NoLogin"));

    if (role == 2) {
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(namesOfEntries(), QStringList{"alpha"});
        const QStringList bothPaths = bravo + charlie;
        for (const QString& path : bothPaths)
            QVERIFY(!QFile::exists(path));
    } else {
        QTest::qWait(300);
        QCOMPARE(done.count(), 0);
        QCOMPARE(namesOfEntries(), QStringList({"alpha", "bravo", "charlie"}));
        const QStringList bothPaths = bravo + charlie;
        for (const QString& path : bothPaths)
            QVERIFY(QFile::exists(path));
    }
    QVERIFY(QFile::exists(alpha.first()));
}

void tst_KBackupFileInfoWidget::openingReachesTheLauncher_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("openType");
    QTest::addColumn<QString>("documentType");
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("open all of a sheet") << "all" << "all" << "grix" << QStringList{"/grix"};
    QTest::addRow("one file by button") << "button" << "one_btn_click" << "ovix"
                                        << QStringList{"/ovix"};
    QTest::addRow("one file by double click") << "double" << "one_double_click" << "ovix"
                                              << QStringList{"/ovix"};
}

void tst_KBackupFileInfoWidget::openingReachesTheLauncher()
{
    QFETCH(QString, how);
    QFETCH(QString, openType);
    QFETCH(QString, documentType);
    QFETCH(QStringList, arguments);
    addThreeDocuments();
    ShownList shown;
    QVERIFY(shown.fill());

    std::unique_ptr<ModalAnswer> reply;
    if (how == QLatin1String("all")) {
        arguments += charlie;
        reply = ModalAnswer::answerTips(2);
        emit shown.row(1)->openAllLink()->linkActivated(QStringLiteral("previewFile"));
        QVERIFY(reply->answered());
    } else {
        arguments += alpha;
        KBackupTreeItemWidget* file = shown.row(0)->fileRowWidgets().value(0);
        QTRY_VERIFY(file && file->isBuilt());
        if (how == QLatin1String("button"))
            QTest::mouseClick(file->openBtn(), Qt::LeftButton);
        else
            QTest::mouseDClick(file, Qt::LeftButton);
    }

    const QList<orbalis::standin::DcEvent> opens = BackupFixture::events("backupfile");
    QCOMPARE(opens.size(), 1);
    QCOMPARE(opens.at(0).fields.value("action"), QStringLiteral("backup_open"));
    QCOMPARE(opens.at(0).fields.value("document_type"), documentType);
    QCOMPARE(opens.at(0).fields.value("open_type"), openType);
    QTRY_COMPARE(fixture->launches().size(), 1);
    QCOMPARE(fixture->launches().first(), arguments);
}

namespace {

// Two characters for every caption, as the Chinese ones are.
class ShortCaptions : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "KLocalBackupHeaderWidget") != 0)
            return QString();
        const QByteArray text(source);
        return text == "File Name" || text == "Size" || text == "Backup Time" || text == "Operation"
                   ? QString::fromUtf8("\u6587\u4ef6")
                   : QString();
    }
};

// Where each caption starts: they are left-aligned over their columns, and a wider
// translation may only grow to the right.
QList<int> captionStarts(KLocalBackupHeaderWidget* header)
{
    QList<int> starts;
    for (const char* name : {"nameLabel", "sizeCaption", "timeLabel", "operationCaption"}) {
        auto* label = header->findChild<SavrixLabel*>(QLatin1String(name));
        starts.append(label ? label->geometry().left() : -1);
    }
    return starts;
}

} // namespace

void tst_KBackupFileInfoWidget::shortTranslationsKeepTheCaptionsOverTheirColumns()
{
    addThreeDocuments();
    QList<int> source;
    {
        ShownList shown;
        QVERIFY(shown.fill());
        source = captionStarts(shown.header());
    }
    ShortCaptions translator;
    QCoreApplication::installTranslator(&translator);
    ShownList shown;
    const bool filled = shown.fill();
    const QList<int> translated = captionStarts(shown.header());
    const QString shownName = shown.header()->nameCaption()->shownText();
    QCoreApplication::removeTranslator(&translator);
    QVERIFY(filled);
    QCOMPARE(shownName, QString::fromUtf8("\u6587\u4ef6"));
    QCOMPARE(translated.size(), source.size());
    for (int i = 0; i < source.size(); ++i)
        QVERIFY2(translated.at(i) == source.at(i),
                 qPrintable(QStringLiteral("caption %1 at %2, not %3")
                                .arg(i).arg(translated.at(i)).arg(source.at(i))));
}

// The window's page stack has a style sheet of its own; the list's thin grey scroll bar
// must survive under it.
void tst_KBackupFileInfoWidget::scrollBarTakesTheListStyleUnderAStyledPage()
{
    for (int day = 0; day < 12; ++day)
        fixture->add(QStringLiteral("doc %1").arg(day), "docx", day, QTime(8, 0));
    BackupFixture::rescan();
    QWidget page;
    page.setStyleSheet(QStringLiteral("QListWidget{border-bottom-right-radius:6px}"));
    auto* layout = new QVBoxLayout(&page);
    auto* list = new KBackupFileInfoWidget(&page);
    layout->addWidget(list);
    page.resize(720, 380);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVector<KBakcupFileInfoStorage> entries = BackupFixture::catalogue()->getBackupFiles(
        CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
    list->onFilterBackupFiles(entries);
    auto* tree = list->findChild<QTreeWidget*>(QStringLiteral("tree"));
    QVERIFY(tree);
    QScrollBar* bar = tree->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->width(), 8);
    const QImage picture = bar->grab().toImage();
    // At the top the handle is grey; near the bottom, past it, the track is white.
    QCOMPARE(picture.pixelColor(4, 20), QColor(0xd9, 0xd9, 0xd9));
    QCOMPARE(picture.pixelColor(4, picture.height() - 4), QColor(0xff, 0xff, 0xff));
}

void tst_KBackupFileInfoWidget::deleteLabelShowsTheWholeCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addRow("1") << 1;
    QTest::addRow("9,999") << 9999;
    QTest::addRow("10,000") << 10000;
    QTest::addRow("123,456") << 123456;
}

void tst_KBackupFileInfoWidget::deleteLabelShowsTheWholeCount()
{
    QFETCH(int, count);
    addThreeDocuments();
    ShownList shown;
    QVERIFY(shown.fill());
    KLocalBackupHeaderWidget* header = shown.header();
    auto* size = header->findChild<SavrixLabel*>(QStringLiteral("sizeCaption"));
    QVERIFY(size);
    header->setDeleteCount(1);
    QTRY_VERIFY(size->x() > 0);
    const int sizeAt = size->x();
    const int nameAt = header->nameCaption()->x();

    header->setDeleteCount(count);
    const QString expected = QStringLiteral("delete(%1)").arg(count);
    QCOMPARE(header->deleteText()->fullText(), expected);
    QCOMPARE(header->deleteText()->shownText(), expected);
    // Nothing of the text is cut off: the label is as wide as its text needs.
    auto* text = header->deleteText()->findChild<QLabel*>();
    QVERIFY(text);
    QTRY_VERIFY(text->width() >= text->sizeHint().width());
    // Clear of the captions on either side, and none of them moves.
    QTRY_VERIFY(header->deleteText()->geometry().left() > header->nameCaption()->geometry().right());
    QVERIFY(header->deleteText()->geometry().right() < size->geometry().left());
    QCOMPARE(size->x(), sizeAt);
    QCOMPARE(header->nameCaption()->x(), nameAt);
}

void tst_KBackupFileInfoWidget::openingVanishedBackupsSaysSo_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QString>("named");
    QTest::addRow("open all, one gone") << "all" << QStringList{"charlie 8"} << "charlie.xlsx";
    QTest::addRow("open all, all gone") << "all" << QStringList{"charlie 8", "charlie 9"}
                                        << "2 backup files";
    QTest::addRow("the one file gone") << "button" << QStringList{"alpha 8"} << "alpha.docx";
}

void tst_KBackupFileInfoWidget::openingVanishedBackupsSaysSo()
{
    QFETCH(QString, how);
    QFETCH(QStringList, gone);
    QFETCH(QString, named);
    addThreeDocuments();
    ShownList shown;
    QVERIFY(shown.fill());
    QStringList expected = how == QLatin1String("all") ? charlie : alpha;
    for (const QString& label : qAsConst(gone)) {
        QVERIFY(QFile::remove(byLabel.value(label)));
        expected.removeAll(byLabel.value(label));
    }
    QSignalSpy reloaded(BackupFixture::catalogue(), &KBackupFileInfoManager::backupFilesReloaded);

    std::unique_ptr<ModalAnswer> told;
    if (how == QLatin1String("all")) {
        // Answers go to the dialogs in the order they were made.
        auto confirm = ModalAnswer::answerTips(2);
        told = ModalAnswer::answerTips(2);
        emit shown.row(1)->openAllLink()->linkActivated(QStringLiteral("previewFile"));
        QVERIFY(confirm->answered());
    } else {
        told = ModalAnswer::answerTips(2);
        KBackupTreeItemWidget* file = shown.row(0)->fileRowWidgets().value(0);
        QTRY_VERIFY(file && file->isBuilt());
        QTest::mouseClick(file->openBtn(), Qt::LeftButton);
    }
    QTRY_VERIFY(told->answered());
    QVERIFY2(told->seenText().contains(named), qPrintable(told->seenText()));
    // The catalogue forgets what is gone; the launcher gets only what is left.
    QCOMPARE(reloaded.count(), 1);
    int files = 0;
    const auto entryList = BackupFixture::entries();
    for (const KBakcupFileInfoStorage& entry : entryList)
        files += entry.files.size();
    QCOMPARE(files, 5 - gone.size());
    if (expected.isEmpty()) {
        QTest::qWait(100);
        QCOMPARE(fixture->launches().size(), 0);
    } else {
        QTRY_COMPARE(fixture->launches().size(), 1);
        QCOMPARE(fixture->launches().constFirst().mid(1), expected);
    }
}

void tst_KBackupFileInfoWidget::openingANameThatIsNoText_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("open all") << "all";
    QTest::addRow("button") << "button";
    QTest::addRow("double click") << "double";
    QTest::addRow("return") << "return";
}

// A name that is no valid UTF-8 is listed with a replacement character: the open took it
// for a vanished file and said so, though the file is there under its own bytes.
void tst_KBackupFileInfoWidget::openingANameThatIsNoText()
{
#ifndef Q_OS_UNIX
    QSKIP("file names are bytes only on POSIX systems");
#else
    QFETCH(QString, how);
    const QString other = fixture->add("alpha", "docx", 0, QTime(8, 0));
    const QByteArray written = QFile::encodeName(fixture->add("Inv", "docx", 0, QTime(9, 0)));
    QByteArray raw = written;
    raw.replace("/Inv.docx.", "/Inv\xff.docx.");
    QCOMPARE(::rename(written.constData(), raw.constData()), 0);
    const auto removeRaw = qScopeGuard([&] { ::unlink(raw.constData()); });
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(shown.fill());
    int unheldRow = -1;
    for (int i = 0; i < 2; ++i) {
        if (shown.row(i)->backupRecord().fileName.contains(QChar::ReplacementCharacter))
            unheldRow = i;
    }
    QVERIFY(unheldRow >= 0);

    QStringList texts;
    auto replies = ModalAnswer::answerEachTips(2, &texts);
    if (how == QLatin1String("all")) {
        emit shown.row(unheldRow)->openAllLink()->linkActivated(QStringLiteral("previewFile"));
    } else {
        shown.list->treeWidget()->topLevelItem(unheldRow)->setExpanded(true);
        KBackupTreeItemWidget* file = shown.row(unheldRow)->fileRowWidgets().value(0);
        QTRY_VERIFY(file && file->isBuilt());
        if (how == QLatin1String("button")) {
            QTest::mouseClick(file->openBtn(), Qt::LeftButton);
        } else if (how == QLatin1String("double")) {
            QTest::mouseDClick(file, Qt::LeftButton);
        } else {
            QTreeWidget* tree = shown.list->treeWidget();
            tree->setCurrentItem(tree->topLevelItem(unheldRow)->child(0));
            QTest::keyClick(tree, Qt::Key_Return);
        }
    }
    // One message, after the question of "Open All".
    QTRY_COMPARE(texts.size(), how == QLatin1String("all") ? 2 : 1);
    const QString told = texts.constLast();
    QVERIFY2(told.contains(QStringLiteral("cannot be read on this system")), qPrintable(told));
    QCOMPARE(::access(raw.constData(), F_OK), 0);

    // Launches come in no set order: the next open is the only one the launcher sees.
    replies.reset();
    KBackupTreeItemWidget* alpha = shown.row(1 - unheldRow)->fileRowWidgets().value(0);
    if (!alpha) {
        shown.list->treeWidget()->topLevelItem(1 - unheldRow)->setExpanded(true);
        QTRY_VERIFY((alpha = shown.row(1 - unheldRow)->fileRowWidgets().value(0)) && alpha->isBuilt());
    }
    QTest::mouseClick(alpha->openBtn(), Qt::LeftButton);
    QTRY_COMPARE(fixture->launches().size(), 1);
    QCOMPARE(fixture->launches().constFirst(), (QStringList{"/ovix", other}));
#endif
}

// How many row widgets the tree holds, once those it let go are deleted.
static int rowWidgets(const KBackupFileInfoWidget& list)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return list.treeWidget()->viewport()->findChildren<KBackupTreeItemWidget*>(
        QString(), Qt::FindDirectChildrenOnly).size();
}

void tst_KBackupFileInfoWidget::bigDocumentGivesWidgetsOnlyToRowsInSight()
{
    for (int i = 0; i < 1500; ++i)
        fixture->add("busy", "docx", 0, QTime(8, 0).addSecs(i * 7));
    fixture->add("quiet", "docx", 1, QTime(8, 0));
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(QTest::qWaitForWindowExposed(shown.list.get()));
    QVector<KBakcupFileInfoStorage> entries = BackupFixture::entries();
    shown.list->onFilterBackupFiles(entries);
    KBackupTreeItemWidget* busy = shown.row(0);
    QVERIFY(busy);
    QVERIFY(busy->treeItem()->isExpanded());
    QCOMPARE(busy->documentFileRecords().size(), 1500);
    // The rows in sight and a page above and below, not one widget per backup.
    QVERIFY2(rowWidgets(*shown.list) < 80, qPrintable(QString::number(rowWidgets(*shown.list))));
    QVERIFY(busy->fileRowWidgets().at(0));
    QVERIFY(!busy->fileRowWidgets().at(1499));

    // Scrolling brings the rows it reaches their widgets and takes them from those it left.
    QTreeWidget* tree = shown.list->treeWidget();
    tree->scrollToItem(busy->treeItem()->child(1499));
    QTreeWidgetItem* lastItem = tree->topLevelItem(0)->child(1499);
    auto* last = qobject_cast<KBackupTreeItemWidget*>(tree->itemWidget(lastItem, 0));
    QVERIFY(last);
    QTRY_VERIFY(last->isBuilt());
    QCOMPARE(last->timeText()->text(), QTime(8, 0).addSecs(1499 * 7).toString("hh:mm"));
    QVERIFY(rowWidgets(*shown.list) < 80);
    QVERIFY(!shown.row(0)); // the document row is far above now

    // Collapsing lets the file rows go.
    tree->scrollToTop();
    QVERIFY(shown.row(0));
    shown.row(0)->expandBtn()->click();
    QVERIFY(!tree->topLevelItem(0)->isExpanded());
    QVERIFY(rowWidgets(*shown.list) <= 2);
    QVERIFY(shown.row(1));
    QCOMPARE(shown.row(1)->backupRecord().fileName, QStringLiteral("quiet"));
}

void tst_KBackupFileInfoWidget::deletionWithFilesInUse_data()
{
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("remaining");
    QTest::addRow("one document") << QStringList{"charlie 9"}
                                  << "the file \"charlie\" is in use"
                                  << QStringList{"alpha", "charlie"};
    QTest::addRow("two files of one document") << QStringList{"charlie 8", "charlie 9"}
                                               << "the file \"charlie\" is in use"
                                               << QStringList{"alpha", "charlie"};
    QTest::addRow("two documents") << QStringList{"charlie 9", "bravo 8"}
                                   << "\"charlie\" etc. 2 files were in use"
                                   << QStringList{"alpha", "bravo", "charlie"};
}

void tst_KBackupFileInfoWidget::deletionWithFilesInUse()
{
    QFETCH(QStringList, held);
    QFETCH(QString, message);
    QFETCH(QStringList, remaining);
    addThreeDocuments();
    QStringList heldPaths;
    for (const QString& label : held)
        heldPaths.append(byLabel.value(label));
    QCOMPARE(heldPaths.size(), held.size());
    BackupFixture::keepInUse(heldPaths);
    ShownList shown;
    QVERIFY(shown.fill());
    QSignalSpy done(shown.list.get(), &KBackupFileInfoWidget::deleteFileNotify);

    shown.check(1);
    shown.check(2);
    QStringList texts;
    auto replies = ModalAnswer::answerEachTips(2, &texts);
    shown.pressDelete();
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts.at(1).contains(message), qPrintable(texts.at(1)));
    QVERIFY(!shown.list->floatingTips()->isVisible());

    QCOMPARE(namesOfEntries(), remaining);
    const QStringList bothPaths = bravo + charlie;
    for (const QString& path : bothPaths)
        QCOMPARE(QFile::exists(path), heldPaths.contains(path));
    const auto listed = BackupFixture::entries();
    for (const KBakcupFileInfoStorage& entry : listed) {
        if (entry.name != QLatin1String("alpha")) {
            for (const KBackupFileRecord& file : entry.files)
                QVERIFY(heldPaths.contains(file.filePath));
        }
    }
}

void tst_KBackupFileInfoWidget::deletionFromAFolderThatCannotBeWritten_data()
{
    QTest::addColumn<int>("checked"); // rows 1 up to this one
    QTest::addColumn<QString>("message");
    QTest::addRow("one document") << 1 << "the folder of \"charlie\" cannot be written";
    QTest::addRow("two documents") << 2 << "\"charlie\" etc. 2 files are in folders that cannot be written";
}

// A read-only backup folder said the files were "in use, please close the file": no
// closing helps there, so the message names the folder.
void tst_KBackupFileInfoWidget::deletionFromAFolderThatCannotBeWritten()
{
    QFETCH(int, checked);
    QFETCH(QString, message);
    addThreeDocuments();
    const QByteArray folder = QFile::encodeName(fixture->folder());
    bool mounted = false;
#ifdef Q_OS_LINUX
    // Root writes through any mode: a read-only mount of the folder over itself stops it.
    mounted = ::geteuid() == 0 && ::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) == 0;
    if (mounted && ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        ::umount2(folder.constData(), MNT_DETACH);
        QSKIP("cannot make a read-only mount here");
    }
#endif
    const auto restore = qScopeGuard([&] {
#ifdef Q_OS_LINUX
        if (mounted)
            ::umount2(folder.constData(), MNT_DETACH);
#endif
        QFile::setPermissions(fixture->folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (!mounted)
        QFile::setPermissions(fixture->folder(), QFile::ReadOwner | QFile::ExeOwner);
    if (QFileInfo(fixture->folder()).isWritable())
        QSKIP("the backup folder stays writable here");
    ShownList shown;
    QVERIFY(shown.fill());
    for (int row = 1; row <= checked; ++row)
        shown.check(row);
    const QString text = shown.deleteCheckedAndWait();
    QVERIFY2(text.contains(message), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("in use")), qPrintable(text));
    for (const QString& path : qAsConst(charlie))
        QVERIFY(QFile::exists(path));
}

// A name that is no valid UTF-8 is listed with a replacement character, which names no
// file: the deletion took that for "already gone", the row went and the file stayed.
void tst_KBackupFileInfoWidget::deletionOfANameThatIsNoText()
{
#ifndef Q_OS_LINUX
    QSKIP("file names are bytes only on POSIX systems");
#else
    const QByteArray written = QFile::encodeName(fixture->add("Inv", "docx", 0, QTime(8, 0)));
    QByteArray raw = written;
    raw.replace("/Inv.docx.", "/Inv\xff.docx.");
    QCOMPARE(::rename(written.constData(), raw.constData()), 0);
    const auto removeRaw = qScopeGuard([&] { ::unlink(raw.constData()); });
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(shown.fill());
    shown.check(0);
    const QString text = shown.deleteCheckedAndWait();
    QVERIFY2(text.contains(QStringLiteral("cannot be read on this system")), qPrintable(text));
    QCOMPARE(::access(raw.constData(), F_OK), 0);
    QCOMPARE(BackupFixture::entries().size(), 1);
#endif
}

void tst_KBackupFileInfoWidget::cancelFromTheStrip()
{
    addThreeDocuments();
    ShownList shown;
    QVERIFY(shown.fill());
    QSignalSpy done(shown.list.get(), &KBackupFileInfoWidget::deleteFileNotify);
    // The worker reloads on its own thread: a spy's list would be written there and read here.
    std::atomic<int> reloads{0};
    QObject counter;
    connect(BackupFixture::catalogue(), &KBackupFileInfoManager::backupFilesReloaded, &counter,
            [&reloads] { ++reloads; }, Qt::DirectConnection);

    shown.check(1);
    auto reply = ModalAnswer::answerTips(2);
    shown.pressDelete();
    QVERIFY(reply->answered());
    reply.reset();
    KFloatTips* strip = shown.list->floatingTips();
    QVERIFY(strip->isVisible());

    // The worker waits a moment before its first file: a cancel now stops it there.
    auto noMessage = ModalAnswer::answerTips(2);
    QTest::mouseClick(strip->findChild<QAbstractButton*>(), Qt::LeftButton);
    QVERIFY(!strip->isVisible());
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(reloads.load(), 1);
    QTest::qWait(30);
    QVERIFY(!noMessage->answered());
    for (const QString& path : qAsConst(charlie))
        QVERIFY(QFile::exists(path));
    QCOMPARE(namesOfEntries(), QStringList({"alpha", "bravo", "charlie"}));
}

void tst_KBackupFileInfoWidget::cancelAfterAFileInUseStillNamesIt()
{
    addThreeDocuments();
    ShownList shown;
    QVERIFY(shown.fill());
    QSignalSpy done(shown.list.get(), &KBackupFileInfoWidget::deleteFileNotify);
    // The first file is held open; the user presses the strip's x while it is tried, so
    // the run stops before the next file.
    // Written on the worker's thread, read on this one.
    std::mutex guard;
    QString first;
    std::atomic<KFloatTips*> strip{nullptr};
    KRemoveBkFilesWorker::setRemoveHook([&](const QString& path) {
        {
            const std::lock_guard<std::mutex> locker(guard);
            if (!first.isEmpty())
                return true;
            first = path;
        }
        QMetaObject::invokeMethod(strip.load()->findChild<QAbstractButton*>(), "click",
                                  Qt::BlockingQueuedConnection);
        return false;
    });

    shown.check(1);
    shown.check(2);
    QStringList texts;
    auto replies = ModalAnswer::answerEachTips(2, &texts);
    shown.pressDelete();
    strip = shown.list->floatingTips();
    QTRY_COMPARE(done.count(), 1);
    QVERIFY(!strip.load()->isVisible());
    QString document;
    {
        const std::lock_guard<std::mutex> locker(guard);
        document = QFileInfo(first).fileName().section(QLatin1Char('.'), 0, 0);
    }
    QVERIFY(!document.isEmpty());
    QTRY_COMPARE(texts.size(), 2);
    QVERIFY2(texts.at(1).contains(QStringLiteral("the file \"%1\" is in use").arg(document)),
             qPrintable(texts.at(1)));
    // Nothing but the file in use went: the rest of the run was stopped.
    const QStringList bothPaths = bravo + charlie;
    for (const QString& path : bothPaths)
        QVERIFY2(QFile::exists(path), qPrintable(path));
    QCOMPARE(namesOfEntries(), QStringList({"alpha", "bravo", "charlie"}));
}

void tst_KBackupFileInfoWidget::secondDeletionWhileOneRunsIsRefused()
{
    addThreeDocuments();
    ShownList shown;
    QVERIFY(shown.fill());
    QSignalSpy done(shown.list.get(), &KBackupFileInfoWidget::deleteFileNotify);
    shown.check(1);

    QStringList texts;
    auto replies = ModalAnswer::answerEachTips(2, &texts);
    shown.pressDelete();
    QVERIFY(shown.list->isRemoving());
    shown.pressDelete();
    QCOMPARE(texts.size(), 3);
    QCOMPARE(texts.at(2), QStringLiteral("Another delete worker is running, please wait and try later."));

    QTRY_COMPARE(done.count(), 1);
    QTest::qWait(50);
    QCOMPARE(done.count(), 1);
    QCOMPARE(texts.size(), 3);
    QCOMPARE(namesOfEntries(), QStringList({"alpha", "bravo"}));
}

void tst_KBackupFileInfoWidget::secondDeletionAfterTheFirstRuns()
{
    addThreeDocuments();
    ShownList shown;
    QVERIFY(shown.fill());
    QSignalSpy done(shown.list.get(), &KBackupFileInfoWidget::deleteFileNotify);
    QStringList texts;
    auto replies = ModalAnswer::answerEachTips(2, &texts);

    // The next deletion starts the moment the first has reported, as fast as any caller
    // could: it must run, not be refused as still running.
    const QVector<KBackupFileRecord> bravoFiles = shown.row(2)->documentFileRecords();
    QThread* first = nullptr;
    connect(shown.list.get(), &KBackupFileInfoWidget::deleteFileNotify, this, [&] {
        if (first)
            return;
        first = shown.list->findChild<QThread*>();
        shown.list->startRemoval(QList<KBackupFileRecord>(bravoFiles.begin(), bravoFiles.end()));
    });
    shown.check(1);
    shown.pressDelete();
    QTRY_COMPARE(done.count(), 2);
    QCOMPARE(texts.size(), 1);
    QVERIFY(first);
    QCOMPARE(shown.list->findChildren<QThread*>(), QList<QThread*>{first});
    QCOMPARE(namesOfEntries(), QStringList{"alpha"});
    const auto allPaths = bravo + charlie;
    for (const QString& path : allPaths)
        QVERIFY(!QFile::exists(path));
}

void tst_KBackupFileInfoWidget::destroyingTheListWaitsForTheDeletion()
{
    addThreeDocuments();
    QStringList more;
    for (int i = 0; i < 200; ++i)
        more.append(fixture->add("bulk", "docx", 3, QTime(10, 0).addSecs(i)));
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(shown.fill());
    shown.header()->selectAll()->click();
    auto reply = ModalAnswer::answerTips(2);
    shown.pressDelete();
    QVERIFY(reply->answered());
    QVERIFY(shown.list->isRemoving());

    shown.list.reset();
    // The run went to its end before the list was gone.
    const auto pathList = alpha + bravo + charlie + more;
    for (const QString& path : pathList)
        QVERIFY(!QFile::exists(path));
    QVERIFY(BackupFixture::entries().isEmpty());
}

void tst_KBackupFileInfoWidget::rowButtonsFollowThePointer_data()
{
    QTest::addColumn<QString>("move");
    QTest::addRow("wheel down") << "wheel";
    QTest::addRow("scroll bar") << "bar";
    QTest::addRow("row above expanded") << "expand";
}

// Rows that move under a pointer which stays put get no Enter or Leave; their buttons
// must follow the pointer all the same, or a click deletes another document.
void tst_KBackupFileInfoWidget::rowButtonsFollowThePointer()
{
    QFETCH(QString, move);
    for (int day = 0; day < 16; ++day) {
        fixture->add(QStringLiteral("doc %1").arg(day, 2, 10, QLatin1Char('0')), "docx", day,
                     QTime(8, 0));
        fixture->add(QStringLiteral("doc %1").arg(day, 2, 10, QLatin1Char('0')), "docx", day,
                     QTime(9, 0));
    }
    BackupFixture::rescan();
    ShownList shown;
    QVERIFY(shown.fill());
    QTreeWidget* tree = shown.list->treeWidget();
    QWidget* viewport = tree->viewport();
    // Collapse the first document, so that every row in sight is a document row.
    tree->topLevelItem(0)->setExpanded(false);
    QTRY_VERIFY(shown.row(2) && shown.row(2)->isBuilt());
    const QPoint point = viewport->mapFromGlobal(
        shown.row(2)->mapToGlobal(shown.row(2)->rect().center()));
    // From outside the window, so that the pointer enters the row whatever came before.
    QCursor::setPos(shown.list->mapToGlobal(QPoint(-50, -50)));
    QCursor::setPos(viewport->mapToGlobal(point));
    QTest::mouseMove(viewport, point);
    QTRY_VERIFY(shown.row(2)->isHovered());

    if (move == QLatin1String("wheel")) {
        QWheelEvent wheel(point, viewport->mapToGlobal(point), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    } else if (move == QLatin1String("bar")) {
        tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->value() + 2);
    } else {
        tree->topLevelItem(0)->setExpanded(true);
    }
    QTreeWidgetItem* item = tree->itemAt(point);
    QVERIFY(item);
    QVERIFY(item != shown.row(2)->treeItem());
    auto* under = qobject_cast<KBackupTreeItemWidget*>(tree->itemWidget(item, 0));
    QVERIFY(under);
    QTRY_VERIFY(under->isHovered());
    const auto rows = viewport->findChildren<KBackupTreeItemWidget*>();
    for (KBackupTreeItemWidget* row : rows) {
        if (row == under || !row->treeItem())
            continue;
        QVERIFY2(!row->isHovered(), qPrintable(row->spokenName()));
        if (row->deleteBtn())
            QVERIFY2(row->deleteBtn()->isHidden(), qPrintable(row->spokenName()));
    }
    if (!under->isDocumentRow())
        return;
    QVERIFY(!under->deleteBtn()->isHidden());
    // The delete button in sight asks about the document under the pointer.
    auto reply = ModalAnswer::answerTips(3);
    QTest::mouseClick(under->deleteBtn(), Qt::LeftButton);
    QVERIFY(reply->answered());
    QVERIFY2(reply->seenText().contains(under->backupRecord().fileName),
             qPrintable(reply->seenText()));
}

SAVRIX_TEST_MAIN(tst_KBackupFileInfoWidget)
#include "tst_kbackupfileinfowidget.moc"
