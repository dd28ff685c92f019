#include "backupfixture.h"

#include "host/ksettings.h"
#include "host/savrixhelper.h"
#include "host/standin/kdcinfoseams.h"

#include "localbackup/kbackupfileemptywidget.h"
#include "localbackup/kbackupfileinfowidget.h"
#include "localbackup/kbackuptreeitemwidget.h"
#include "localbackup/klocalbackupheaderwidget.h"
#include "localbackup/klocalbackuppage.h"
#include "localbackup/savrixtipwidget.h"
#include "tests/common/modalhelper.h"
#include "tests/common/savrixtestmain.h"
#include "tests/common/zoneahead.h"
#include "widgets/kbackuplistitemwidget.h"
#include "widgets/savrixbutton.h"
#include "widgets/savrixcomboboxex.h"
#include "widgets/savrixlabel.h"
#include "widgets/savrixlineedit.h"
#include "widgets/savrixlink.h"
#include "widgets/savrixlinkex.h"
#include "widgets/savrixpictureboxex.h"
#include "window/savrixwindow.h"

#include <QCheckBox>
#include <QListWidget>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QLabel>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

const QString kHint = QStringLiteral("input filename to search");

class ShownPage
{
public:
    ShownPage() : page(new KLocalBackupPage)
    {
        page->resize(714, 478);
        page->show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(page.get()); }

    bool showsList() const { return page->content()->currentIndex() == 1; }
    // Names of the listed documents, in the order shown.
    QStringList listed() const
    {
        QStringList names;
        if (!showsList())
            return names;
        KBackupFileInfoWidget* list = page->fileList();
        for (int i = 0; i < list->documentRowCount(); ++i)
            names.append(list->documentRow(i)->backupRecord().fileName);
        return names;
    }
    QStringList suggestions() const
    {
        QStringList names;
        const SavrixComboboxEx* box = page->searchWidget();
        for (int i = 0; i < box->suggestionCount(); ++i)
            names.append(box->suggestionText(i));
        return names;
    }
    QStringList selectedButtons() const
    {
        QStringList names;
        const auto buttonList = page->categoryButtons();
        for (SavrixButton* button : buttonList) {
            if (button->isSelected())
                names.append(button->objectName());
        }
        return names;
    }
    void search(const QString& text)
    {
        SavrixLineEdit* editor = page->searchWidget()->editor();
        editor->clear();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // Deletes a listed document by its row's own delete button, confirming the question.
    bool deleteRow(int index)
    {
        KBackupFileInfoWidget* list = page->fileList();
        if (!QTest::qWaitFor([list, index] {
                return list->documentRow(index) && list->documentRow(index)->isBuilt();
            }))
            return false;
        auto reply = ModalAnswer::answerTips(2);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(list->documentRow(index), &enter);
        QTest::mouseClick(list->documentRow(index)->deleteBtn(), Qt::LeftButton);
        return reply->answered();
    }
    void click(const char* button)
    {
        QTest::mouseClick(page->findChild<SavrixButton*>(QLatin1String(button)), Qt::LeftButton);
    }

    std::unique_ptr<KLocalBackupPage> page;
};

void setTipClosedOn(const QVariant& value)
{
    KPluginsSettings settings;
    settings.beginGroup(QStringLiteral("savrix"));
    if (value.isValid())
        settings.setValue(QStringLiteral("lastclosetipdate"), value);
    else
        settings.remove(QStringLiteral("lastclosetipdate"));
}

} // namespace

class tst_KLocalBackupPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void retentionDecidesWhatIsListed();
    void searchThenCategory();
    void hintCountsAsEmpty();
    void searchFindsNameWithExtension_data();
    void searchFindsNameWithExtension();
    void searchOutlastsDeletionAndRescan();
    void categoryTakesOverTheBox();
    void suggestionsOfferEachDocumentOnce();
    void reloadRebuildsTheList();
    void emptyStateAfterDeletingEverything();
    void unreadableBackupFolderIsNamed_data();
    void unreadableBackupFolderIsNamed();
    void backupsNotMovedYetAreNamed_data();
    void backupsNotMovedYetAreNamed();
    void keptBackupsAreToldOnce();
    void tipBarShowsUnlessClosedToday_data();
    void tipBarShowsUnlessClosedToday();
    void closingTheTipBarLastsForToday();
    void settingLinksOpenTheSettings_data();
    void settingLinksOpenTheSettings();
    void mouseReleaseClosesTheSearchPopup();
    void windowWiresThePage();

private:
    std::unique_ptr<BackupFixture> fixture;
};

void tst_KLocalBackupPage::initTestCase()
{
    useZoneADayAheadOfUtc();
}

void tst_KLocalBackupPage::init()
{
    fixture = std::make_unique<BackupFixture>();
}

void tst_KLocalBackupPage::cleanup()
{
    fixture.reset();
    QVERIFY(ModalAnswer::visibleTopLevels().isEmpty());
}

void tst_KLocalBackupPage::retentionDecidesWhatIsListed()
{
    fixture->add("recent", "docx", 3, QTime(8, 0));
    fixture->add("edge", "docx", 30, QTime(8, 0));
    fixture->add("old", "docx", 31, QTime(8, 0));
    BackupFixture::rescan();
    ShownPage shown;
    QVERIFY(shown.exposed());
    QCOMPARE(shown.listed(), QStringList({"recent", "edge"}));
    QCOMPARE(shown.suggestions(), QStringList({"recent", "edge"}));
    QVERIFY(shown.page->tipBar()->text().contains(QStringLiteral("recent 30 days")));

    // The settings page changes the period while the local page is hidden.
    shown.page->hide();
    setSaveCycle(90);
    shown.page->show();
    QCOMPARE(shown.listed(), QStringList({"recent", "edge", "old"}));
    QCOMPARE(shown.suggestions(), QStringList({"recent", "edge", "old"}));

    setSaveCycle(30);
    shown.page->onChangeSaveCycle();
    QCOMPARE(shown.listed(), QStringList({"recent", "edge"}));
    QVERIFY(shown.page->tipBar()->text().contains(QStringLiteral("recent 30 days")));
}

void tst_KLocalBackupPage::searchThenCategory()
{
    fixture->add("Report", "docx", 0, QTime(8, 0));
    fixture->add("annual report", "xlsx", 1, QTime(8, 0), "grix");
    fixture->add("letter", "docx", 2, QTime(8, 0));
    BackupFixture::rescan();
    ShownPage shown;
    QVERIFY(shown.exposed());
    QCOMPARE(shown.selectedButtons(), QStringList{"allButton"});

    shown.search("REPORT");
    QCOMPARE(shown.listed(), QStringList({"Report", "annual report"}));
    QVERIFY(shown.selectedButtons().isEmpty());
    QCOMPARE(BackupFixture::events("backupfile").size(), 1);
    QCOMPARE(BackupFixture::events("backupfile").at(0).fields.value("action"),
             QStringLiteral("backup_search"));

    // A category shows all its documents of the period; the box gives up the text.
    shown.click("docButton");
    QCOMPARE(shown.page->searchWidget()->text(), kHint);
    QCOMPARE(shown.listed(), QStringList({"Report", "letter"}));
    QCOMPARE(shown.selectedButtons(), QStringList{"docButton"});
    const auto filtering = BackupFixture::events("backupfile").constLast().fields;
    QCOMPARE(filtering.value("action"), QStringLiteral("backup_filtering"));
    QCOMPARE(filtering.value("document_type"), QStringLiteral("ovix"));

    shown.click("slideButton");
    QVERIFY(!shown.showsList());
    QCOMPARE(shown.selectedButtons(), QStringList{"slideButton"});
    shown.search("nothing like it");
    QVERIFY(!shown.showsList());
    QVERIFY(shown.selectedButtons().isEmpty());
}

void tst_KLocalBackupPage::hintCountsAsEmpty()
{
    fixture->add("one", "docx", 0, QTime(8, 0));
    fixture->add("two", "docx", 1, QTime(8, 0));
    BackupFixture::rescan();
    ShownPage shown;
    QVERIFY(shown.exposed());
    shown.click("docButton");
    QCOMPARE(shown.page->searchWidget()->text(), kHint);

    QTest::keyClick(shown.page->searchWidget()->editor(), Qt::Key_Return);
    QCOMPARE(shown.listed(), QStringList({"one", "two"}));
    QCOMPARE(shown.page->searchWidget()->text(), kHint);
}

void tst_KLocalBackupPage::searchFindsNameWithExtension_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("suffixes");
    QTest::addRow("name and extension") << "Board review.pptx" << QStringList{".pptx", ".pptx"};
    QTest::addRow("case ignored") << "board REVIEW.PPTX" << QStringList{".pptx", ".pptx"};
    QTest::addRow("name alone") << "Board review" << QStringList{".pptx", ".docx", ".pptx"};
    QTest::addRow("other extension") << "Board review.xlsx" << QStringList{};
}

void tst_KLocalBackupPage::searchFindsNameWithExtension()
{
    QFETCH(QString, text);
    QFETCH(QStringList, suffixes);
    fixture->add("Board review", "pptx", 0, QTime(9, 0), "pptx");
    fixture->add("Board review", "docx", 1, QTime(9, 0));
    fixture->add("Board review", "pptx", 2, QTime(9, 0), "pptx");
    fixture->add("notes", "docx", 0, QTime(8, 0));
    BackupFixture::rescan();
    ShownPage shown;
    QVERIFY(shown.exposed());

    // As the crash page's "View earlier backups" asks through the window.
    shown.page->onSearchBackupFile(text, CategoryAll);
    QStringList found;
    if (shown.showsList()) {
        KBackupFileInfoWidget* list = shown.page->fileList();
        for (int i = 0; i < list->documentRowCount(); ++i)
            found.append(list->documentRow(i)->backupRecord().docSuffix);
    }
    QCOMPARE(found, suffixes);
    QCOMPARE(shown.page->searchWidget()->text(), text);
}

void tst_KLocalBackupPage::searchOutlastsDeletionAndRescan()
{
    fixture->add("Meeting notes", "docx", 0, QTime(8, 0));
    fixture->add("Meeting notes", "docx", 1, QTime(8, 0));
    fixture->add("Budget", "xlsx", 0, QTime(9, 0), "grix");
    BackupFixture::rescan();
    ShownPage shown;
    QVERIFY(shown.exposed());
    shown.search("Meeting");
    QCOMPARE(shown.listed(), QStringList({"Meeting notes", "Meeting notes"}));

    // One day deleted by its row's button: the list still shows the search.
    QVERIFY(shown.deleteRow(0));
    QCOMPARE(shown.listed(), QStringList{"Meeting notes"});
    QCOMPARE(shown.page->searchWidget()->text(), QStringLiteral("Meeting"));
    QVERIFY(shown.selectedButtons().isEmpty());

    // A rescan (the window opened again) keeps it too, box and list alike.
    fixture->add("Meeting agenda", "docx", 0, QTime(10, 0));
    BackupFixture::rescan();
    QCOMPARE(shown.listed(), QStringList({"Meeting agenda", "Meeting notes"}));
    QCOMPARE(shown.page->searchWidget()->text(), QStringLiteral("Meeting"));

    // Searching with nothing in the box lists every document: "all" says so.
    shown.search(QString());
    QCOMPARE(shown.listed().size(), 3);
    QCOMPARE(shown.selectedButtons(), QStringList{"allButton"});
}

void tst_KLocalBackupPage::categoryTakesOverTheBox()
{
    fixture->add("Meeting notes", "docx", 0, QTime(8, 0));
    fixture->add("Budget", "xlsx", 0, QTime(9, 0), "grix");
    fixture->add("Letter", "docx", 1, QTime(9, 0));
    BackupFixture::rescan();
    ShownPage shown;
    QVERIFY(shown.exposed());
    SavrixComboboxEx* box = shown.page->searchWidget();

    // A click into the box holding a search suggests what matches it.
    shown.search("Meeting");
    shown.page->onTitleMousePress();
    QTest::mouseClick(box->editor(), Qt::LeftButton);
    QTRY_VERIFY(box->isPopupShown());
    QCOMPARE(box->suggestionList()->count(), 1);
    QCOMPARE(box->shownText(0), QStringLiteral("Meeting notes"));
    shown.page->onTitleMousePress();

    shown.click("sheetButton");
    QCOMPARE(shown.listed(), QStringList{"Budget"});
    QCOMPARE(box->text(), kHint);
    QTest::mouseClick(box->editor(), Qt::LeftButton);
    QTRY_VERIFY(box->isPopupShown());
    QCOMPARE(box->suggestionList()->count(), 3);
    shown.page->onTitleMousePress();

    // A deletion or rescan after a category keeps the category.
    BackupFixture::rescan();
    QCOMPARE(shown.listed(), QStringList{"Budget"});
    QCOMPARE(shown.selectedButtons(), QStringList{"sheetButton"});
}

void tst_KLocalBackupPage::suggestionsOfferEachDocumentOnce()
{
    fixture->add("plan v1.2.final", "docx", 0, QTime(8, 0));
    fixture->add("plan v1.2.final", "docx", 1, QTime(8, 0));
    fixture->add("plan v1.2.final", "docx", 1, QTime(9, 0));
    fixture->add("plan v1.2.final", "xlsx", 2, QTime(9, 0), "grix");
    BackupFixture::rescan();
    ShownPage shown;
    QVERIFY(shown.exposed());
    QCOMPARE(shown.listed().size(), 3);
    // The spreadsheet of the same name is another document.
    QCOMPARE(shown.suggestions(), QStringList({"plan v1.2.final", "plan v1.2.final"}));
    shown.page->searchWidget()->filterItems(QString());
    QListWidget* list = shown.page->searchWidget()->suggestionList();
    auto* sheet = qobject_cast<KBackupListItemWidget*>(list->itemWidget(list->item(1)));
    QVERIFY(sheet);
    QCOMPARE(sheet->itemCategory(), int(CategoryGrix));
}

void tst_KLocalBackupPage::reloadRebuildsTheList()
{
    fixture->add("first", "docx", 1, QTime(8, 0));
    BackupFixture::rescan();
    ShownPage shown;
    QVERIFY(shown.exposed());
    QCOMPARE(shown.listed(), QStringList{"first"});

    fixture->add("second", "docx", 0, QTime(8, 0));
    BackupFixture::rescan();
    QCOMPARE(shown.listed(), QStringList({"second", "first"}));
    QCOMPARE(shown.suggestions(), QStringList({"second", "first"}));
}

void tst_KLocalBackupPage::emptyStateAfterDeletingEverything()
{
    fixture->add("one", "docx", 0, QTime(8, 0));
    fixture->add("two", "xlsx", 1, QTime(8, 0), "grix");
    fixture->add("two", "xlsx", 1, QTime(9, 0), "grix");
    BackupFixture::rescan();
    ShownPage shown;
    QVERIFY(shown.exposed());
    KBackupFileInfoWidget* list = shown.page->fileList();
    QTRY_VERIFY(list->documentRow(1) && list->documentRow(1)->isBuilt());

    // One document by its own delete button: the list is rebuilt without it.
    QVERIFY(shown.deleteRow(0));
    QCOMPARE(shown.listed(), QStringList{"two"});

    // The rest through the worker: the page ends on its empty state.
    list->headerWidget()->selectAll()->click();
    auto reply = ModalAnswer::answerTips(2);
    QTest::mouseClick(list->headerWidget()->deleteText(), Qt::LeftButton);
    QVERIFY(reply->answered());
    QTRY_VERIFY(!shown.showsList());
    QVERIFY(shown.page->emptyState()->isVisible());
    QVERIFY(BackupFixture::entries().isEmpty());
}

void tst_KLocalBackupPage::unreadableBackupFolderIsNamed_data()
{
    QTest::addColumn<QString>("folder"); // what stands where the backup folder should be
    QTest::addColumn<bool>("named");
    QTest::newRow("a file") << "file" << true;
    QTest::newRow("a loop of links") << "loop" << true;
    QTest::newRow("nothing yet") << "missing" << false;
}

// A backup folder that cannot be read gave "Nothing found?" and no word of why.
void tst_KLocalBackupPage::unreadableBackupFolderIsNamed()
{
    QFETCH(QString, folder);
    QFETCH(bool, named);
    QTemporaryDir place;
    const QString path = place.filePath(QStringLiteral("backups"));
    if (folder == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (folder == QLatin1String("loop")) {
        QVERIFY(QFile::link(place.filePath(QStringLiteral("other")), path));
        QVERIFY(QFile::link(path, place.filePath(QStringLiteral("other"))));
    }
    SavrixHelper::setBackupPath(path);
    BackupFixture::rescan();
    ShownPage shown;
    QVERIFY(shown.exposed());
    QTRY_VERIFY(shown.page->emptyState()->isVisible());
    const auto* reason = shown.page->emptyState()->findChild<QLabel*>(QStringLiteral("emptyReason"));
    QVERIFY(reason);
    QCOMPARE(reason->isVisible(), named);
    if (named)
        QVERIFY2(reason->text().contains(QDir::toNativeSeparators(path)), qPrintable(reason->text()));
}

void tst_KLocalBackupPage::backupsNotMovedYetAreNamed_data()
{
    QTest::addColumn<bool>("pending");     // the move flag is set
    QTest::addColumn<QString>("contents"); // of the old folder: "backups", "others" or nothing
    QTest::addColumn<bool>("leftByMove");  // a start's move tried and left them
    QTest::addColumn<QString>("notice");   // the notice that names the folder, if any
    QTest::newRow("left in the old folder by a move") << true << "backups" << true << "moveNotice";
    QTest::newRow("drive changed, the next start moves them") << true << "backups" << false << "movePendingNotice";
    QTest::newRow("old folder emptied") << true << "" << true << "";
    QTest::newRow("old folder holds only other files") << true << "others" << false << "";
    QTest::newRow("old folder holds only other files, after a move") << true << "others" << true << "";
    QTest::newRow("no move pending") << false << "backups" << true << "";
}

// A move the start left unfinished (a read-only target) said so on standard error only:
// the page must tell which old folders still hold backups, and whether a move failed with
// them or simply has not run yet since the drive changed.
void tst_KLocalBackupPage::backupsNotMovedYetAreNamed()
{
    QFETCH(bool, pending);
    QFETCH(QString, contents);
    QFETCH(bool, leftByMove);
    QFETCH(QString, notice);
    fixture->add("here", "docx", 0, QTime(8, 0));
    QTemporaryDir old;
    const QStringList names = contents == QLatin1String("backups")
        ? QStringList{QStringLiteral("left.docx.0123456789abcdef0123456789abcdef.%1.ovix")
                          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz")))}
        : contents == QLatin1String("others")
        ? QStringList{QStringLiteral("notes.txt"), QStringLiteral("left.docx"),
                      QStringLiteral("left.docx.0123456789abcdef0123456789abcdef.20261323093015.ovix")}
        : QStringList();
    for (const QString& name : names) {
        QFile file(old.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    {
        KCommonSettings settings;
        settings.setValue(QStringLiteral("Backup/AutoRecoverFilePathHis"), QStringList{old.path()});
        settings.setValue(QStringLiteral("Backup/MoveBackupFlag"), pending ? QStringLiteral("-1") : QStringLiteral("0"));
        if (leftByMove)
            settings.setValue(QStringLiteral("Backup/MoveBackupLeft"), QStringList{old.path()});
    }
    const auto restore = qScopeGuard([] {
        KCommonSettings settings;
        settings.remove(QStringLiteral("Backup"));
    });
    BackupFixture::rescan();
    ShownPage shown;
    QVERIFY(shown.exposed());
    for (const QString& name : {QStringLiteral("moveNotice"), QStringLiteral("movePendingNotice")}) {
        const auto* label = shown.page->findChild<QLabel*>(name);
        QVERIFY(label);
        QTRY_COMPARE(label->isVisible(), name == notice);
        if (name == notice)
            QVERIFY2(label->text().contains(QDir::toNativeSeparators(old.path())), qPrintable(label->text()));
    }
    if (notice == QLatin1String("movePendingNotice")) {
        const QString text = shown.page->findChild<QLabel*>(notice)->text();
        QVERIFY2(text.contains(QStringLiteral("will be moved")) && text.contains(QStringLiteral("next start")),
                 qPrintable(text));
    }
}

void tst_KLocalBackupPage::keptBackupsAreToldOnce()
{
    QTemporaryDir old;
    const QString kept = old.filePath(QStringLiteral("Q3?.docx.0123456789abcdef0123456789abcdef.%1.ovix")
                                          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"))));
    QFile file(kept);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const auto record = [&](const QString& run) {
        KCommonSettings settings;
        settings.beginGroup(QStringLiteral("Backup"));
        settings.setValue(QStringLiteral("AutoRecoverFilePathHis"), QStringList{old.path()});
        // The move is pending for another folder: this one's backup waits for no start.
        settings.setValue(QStringLiteral("MoveBackupFlag"), QStringLiteral("-1"));
        settings.setValue(QStringLiteral("MoveBackupKeptTarget"), SavrixHelper::backupPath());
        settings.setValue(QStringLiteral("MoveBackupUnstorable"), QStringList{kept});
        settings.setValue(QStringLiteral("MoveBackupKeptRun"), run);
    };
    const auto restore = qScopeGuard([] {
        KCommonSettings settings;
        settings.remove(QStringLiteral("Backup"));
        KPluginsSettings().remove(QStringLiteral("savrix/keptbackupstold"));
    });
    const auto told = [] {
        ShownPage shown;
        if (!shown.exposed())
            return QStringLiteral("<not shown>");
        for (const QString& name : {QStringLiteral("moveNotice"), QStringLiteral("movePendingNotice")}) {
            if (shown.page->findChild<QLabel*>(name)->isVisible())
                return QStringLiteral("<waiting to move>");
        }
        const auto* label = shown.page->findChild<QLabel*>(QStringLiteral("keptNotice"));
        return label->isVisible() ? label->text() : QString();
    };
    record(QStringLiteral("first"));
    BackupFixture::rescan();
    const QString first = told();
    QVERIFY2(first.contains(QStringLiteral("1 backup(s)")) && first.contains(QDir::toNativeSeparators(old.path()))
                 && first.contains(QStringLiteral("cannot store their names")),
             qPrintable(first));
    QCOMPARE(told(), QString()); // a later window: said already
    record(QStringLiteral("second")); // a later move found more
    QVERIFY(!told().isEmpty());
}

void tst_KLocalBackupPage::tipBarShowsUnlessClosedToday_data()
{
    QTest::addColumn<QVariant>("closedOn");
    QTest::addColumn<bool>("shown");
    QTest::addRow("never closed") << QVariant() << true;
    QTest::addRow("closed today") << QVariant(QDate::currentDate()) << false;
    QTest::addRow("closed yesterday") << QVariant(QDate::currentDate().addDays(-1)) << true;
    QTest::addRow("closed tomorrow: the clock set back since") << QVariant(QDate::currentDate().addDays(1)) << true;
    QTest::addRow("closed a year ahead") << QVariant(QDate::currentDate().addYears(1)) << true;
    QTest::addRow("unreadable") << QVariant(QStringLiteral("soon")) << true;
}

void tst_KLocalBackupPage::tipBarShowsUnlessClosedToday()
{
    QFETCH(QVariant, closedOn);
    QFETCH(bool, shown);
    setTipClosedOn(closedOn);
    ShownPage page;
    QVERIFY(page.exposed());
    QCOMPARE(page.page->tipBar()->isVisible(), shown);
}

void tst_KLocalBackupPage::closingTheTipBarLastsForToday()
{
    {
        ShownPage shown;
        QVERIFY(shown.exposed());
        QVERIFY(shown.page->tipBar()->isVisible());
        QTest::mouseClick(shown.page->tipBar()->closeBtn(), Qt::LeftButton);
        QVERIFY(!shown.page->tipBar()->isVisible());
        const QList<orbalis::standin::DcEvent> pops = BackupFixture::events("pop");
        QCOMPARE(pops.size(), 1);
        QCOMPARE(pops.at(0).fields.value("type"), QStringLiteral("close_backup_tips"));
        QCOMPARE(pops.at(0).fields.value("action"), QStringLiteral("close"));
        QCOMPARE(pops.at(0).fields.value("role"), QStringLiteral("NoLogin"));
    }
    // A new page, as after a restart, keeps it closed for the rest of the day.
    ShownPage again;
    QVERIFY(again.exposed());
    QVERIFY(!again.page->tipBar()->isVisible());
}

void tst_KLocalBackupPage::settingLinksOpenTheSettings_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("position");
    QTest::addRow("tip bar") << "tip" << "tips";
    QTest::addRow("empty state") << "empty" << "file_item";
    QTest::addRow("list footer") << "footer" << "file_item";
}

void tst_KLocalBackupPage::settingLinksOpenTheSettings()
{
    QFETCH(QString, link);
    QFETCH(QString, position);
    if (link == QLatin1String("footer")) {
        fixture->add("one", "docx", 0, QTime(8, 0));
        BackupFixture::rescan();
    }
    ShownPage shown;
    QVERIFY(shown.exposed());
    QSignalSpy setup(shown.page.get(), &KLocalBackupPage::openSetup);

    SavrixLink* target = nullptr;
    if (link == QLatin1String("tip"))
        target = shown.page->tipBar()->findChild<SavrixLink*>(QStringLiteral("settingLink"));
    else if (link == QLatin1String("empty"))
        target = shown.page->emptyState()->findChild<SavrixLinkEx*>()->part(1);
    else
        target = shown.page->fileList()->footer()->part(1);
    QVERIFY(target);
    QTRY_VERIFY(target->isVisible());
    QTest::mouseClick(target, Qt::LeftButton);

    QCOMPARE(setup.count(), 1);
    const QList<orbalis::standin::DcEvent> pages = BackupFixture::events("page");
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.at(0).fields.value("pagetype"), QStringLiteral("setting_page"));
    QCOMPARE(pages.at(0).fields.value("position"), position);
    QCOMPARE(pages.at(0).fields.value("role"), QStringLiteral("NoLogin"));
}

void tst_KLocalBackupPage::mouseReleaseClosesTheSearchPopup()
{
    fixture->add("report", "docx", 0, QTime(8, 0));
    BackupFixture::rescan();
    ShownPage shown;
    QVERIFY(shown.exposed());
    SavrixComboboxEx* box = shown.page->searchWidget();
    QTest::mouseClick(box->editor(), Qt::LeftButton);
    QTRY_VERIFY(box->isPopupShown());

    QTest::mouseClick(shown.page.get(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!box->isPopupShown());
    QCOMPARE(box->text(), kHint);

    QTest::mouseClick(box->editor(), Qt::LeftButton);
    QTRY_VERIFY(box->isPopupShown());
    shown.page->onTitleMousePress();
    QVERIFY(!box->isPopupShown());
}

void tst_KLocalBackupPage::windowWiresThePage()
{
    fixture->add("report", "docx", 0, QTime(8, 0));
    fixture->add("report", "xlsx", 1, QTime(8, 0), "grix");
    fixture->add("letter", "docx", 2, QTime(8, 0));
    BackupFixture::rescan();
    SavrixWindow* window = SavrixManagerInstance::instance()->mainWindow();
    auto* page = qobject_cast<KLocalBackupPage*>(window->pages()->widget(PageLocal));
    QVERIFY(page);
    window->showPage(PageHome);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(!page->isBuilt());

    // Another page asks for the earlier backups of one document.
    window->onViewEarlierBackups(QStringLiteral("report"));
    QCOMPARE(window->currentPageType(), int(PageLocal));
    QCOMPARE(page->searchWidget()->text(), QStringLiteral("report"));
    KBackupFileInfoWidget* list = page->fileList();
    QCOMPARE(list->documentRowCount(), 2);
    QCOMPARE(list->documentRow(1)->backupRecord().suffix, QStringLiteral("grix"));
    const auto buttons = page->categoryButtons();
    for (SavrixButton* button : buttons)
        QVERIFY(!button->isSelected());

    QSignalSpy press(page, &KLocalBackupPage::mouseButtonPress);
    emit window->titleMousePress();
    QCOMPARE(press.count(), 1);

    emit page->openSetup();
    QCOMPARE(window->currentPageType(), int(PageSetup));
    window->close();
}

SAVRIX_TEST_MAIN(tst_KLocalBackupPage)
#include "tst_klocalbackuppage.moc"
