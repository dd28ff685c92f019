#include "tests/localbackup/backupfixture.h"
#include "tests/common/replymodes.h"

#include "crashrecover/kcrashfilelist.h"
#include "crashrecover/kcrashrecoverheaderwidget.h"
#include "crashrecover/kcrashrecovertreeitemwidget.h"
#include "crashrecover/kcrashrecoverwidget.h"
#include "crashrecover/krecoverfilefinishedwidget.h"
#include "crashrecover/krecoverfilemanagerwidget.h"
#include "host/standin/kscriptedcloudservice.h"
#include "host/standin/kdcinfoseams.h"
#include "host/standin/kcoreapplicationseams.h"
#include "localbackup/klocalbackuppage.h"
#include "localbackup/savrixtipwidget.h"
#include "shell/savrixcommon.h"
#include "shell/savrixobject.h"
#include "tests/common/modalhelper.h"
#include "tests/common/savrixtestmain.h"
#include "tests/common/zoneahead.h"
#include "widgets/savrixlabel.h"
#include "widgets/savrixlink.h"
#include "widgets/savrixlinkex.h"
#include "widgets/savrixpictextbutton.h"
#include "window/savrixtitlewidget.h"
#include "window/savrixwindow.h"

#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

namespace {

// A crash recovery page on its own, shown over the crash list the suite handed over.
struct ShownPage
{
    explicit ShownPage(const QStringList& crashFiles)
    {
        SavrixManagerInstance::instance()->setOpenParams(
            {{QStringLiteral("crashfilelist"), crashFiles}});
        page.reset(new KCrashRecoverWidget);
        page->resize(714, 478);
        page->show();
    }
    // Widgets built on the first show appear once the event loop has run.
    bool exposed()
    {
        return QTest::qWaitForWindowExposed(page.get()) && QTest::qWaitFor([this] {
                   return list() && list()->treeWidget() && list()->treeWidget()->isVisible();
               });
    }
    KRecoverFileManagerWidget* list() const { return page->fileManagerWidget(); }
    const QList<KCrashRecoverTreeItemWidget*> rows() const { return list()->rows(); }
    QCheckBox* headerBox() const { return list()->headerWidget()->checkBox; }
    QStringList names() const
    {
        QStringList found;
        for (KCrashRecoverTreeItemWidget* row : rows())
            found.append(row->fileName);
        return found;
    }
    QList<bool> ticks() const
    {
        QList<bool> found;
        for (KCrashRecoverTreeItemWidget* row : rows())
            found.append(row->checkBox->isChecked());
        return found;
    }
    void recover() { QTest::mouseClick(page->recoverButton(), Qt::LeftButton); }

    std::unique_ptr<KCrashRecoverWidget> page;
};

QString writeFile(const QString& path, const QByteArray& contents = "x")
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(contents);
    return path;
}

QList<QStringList> handedOver(const QSignalSpy& spy)
{
    QList<QStringList> lists;
    for (const QList<QVariant>& call : spy)
        lists.append(call.at(0).toStringList());
    return lists;
}

// The finished view shown, with the switch it builds on its first show on screen.
bool shownWithSwitch(KRecoverFileFinishedWidget& view)
{
    view.show();
    return QTest::qWaitForWindowExposed(&view)
        && QTest::qWaitFor([&view] { return view.roamingCheckBox && view.roamingCheckBox->isVisible(); });
}

SavrixWindow* window()
{
    return SavrixManagerInstance::instance()->existingWindow();
}

KCrashRecoverWidget* windowPage()
{
    return qobject_cast<KCrashRecoverWidget*>(window()->pages()->widget(PageCrashRecover));
}

} // namespace

class tst_KCrashRecoverWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void initTestCase_data();
    void init();
    void cleanup();

    void listShowsExistingFilesAllTicked();
    void emptyListStartsTickedAndRecoverDoesNothing();
    void headerTicksEveryRowBothWays();
    void rowClickTogglesOnce_data();
    void rowClickTogglesOnce();
    void recoverHandsOverTickedPathsUnchanged();
    void filesGoneSinceListingAreNamedNotHandedOver_data();
    void filesGoneSinceListingAreNamedNotHandedOver();
    void earlierLinkOnlyWhileHovered();
    void earlierLinkFollowsTheNameClearOfTheSize_data();
    void earlierLinkFollowsTheNameClearOfTheSize();
    void clickedRowDoesNotStayGrey();
    void earlierLinkFollowsThePointerAfterAScroll();
    void longNameElidedWithPlainToolTip();
    void keyboardFocusBringsItsRowIntoSight();
    void dataRecoveryLinkAndCloseEvent();

    void roamingReplyDecidesSwitchAndHint_data();
    void roamingReplyDecidesSwitchAndHint();
    void onlyNewestRoamingReplyCounts();
    void userChangeDropsPendingReply();
    void switchingOff_data();
    void switchingOff();
    void signedOutSwitchAsksToSignIn();
    void noCloudServiceLeavesSwitchAsBuilt();

    void windowRecoverThenBackKeepsTicks();
    void crashListSurvivesLaterOpens();
    void laterPageOffersNothingAlreadyTaken();
    void earlierBackupsGiveFullWidthTipBar();
    void titleBarCloseReachesThePage();

private:
    std::unique_ptr<SavrixTestProfile> profile;
    std::unique_ptr<BackupFixture> backups;
    std::unique_ptr<KScriptedCloudService> cloud;
};

void tst_KCrashRecoverWidget::initTestCase()
{
    useZoneADayAheadOfUtc();
}

void tst_KCrashRecoverWidget::initTestCase_data()
{
    addReplyModeRows();
}

void tst_KCrashRecoverWidget::init()
{
    useReplyModeOfRow();
    profile.reset(new SavrixTestProfile);
    backups.reset(new BackupFixture);
    cloud.reset(new KScriptedCloudService);
    cloud->setSignedIn(true);
    cloud->setAnswerUnscripted(false);
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), cloud.get());
}

void tst_KCrashRecoverWidget::cleanup()
{
    backups.reset(); // takes the manager and its window along
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    cloud.reset();
    profile.reset();
    QTRY_VERIFY(ModalAnswer::visibleTopLevels().isEmpty());
}

void tst_KCrashRecoverWidget::listShowsExistingFilesAllTicked()
{
    const QString budget = backups->add(QStringLiteral("Budget 2026"), QStringLiteral("xlsx"), 2,
                                        QTime(9, 30, 15), QStringLiteral("grix"));
    writeFile(budget, QByteArray(3 * 1024, 'b'));
    const QString plain = writeFile(backups->folder() + QStringLiteral("/plain notes.txt"));
    const QDateTime plainTime(QDate(2025, 5, 6), QTime(7, 8));
    {
        QFile file(plain);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(plainTime, QFileDevice::FileModificationTime));
    }
    // Looks like a backup but its id is no id: shown by its own name.
    const QString malformed =
        writeFile(backups->folder() + QStringLiteral("/report.docx.not-an-id.20260101093015123.ovix"));
    const QString vanished = backups->folder() + QStringLiteral("/gone.docx.0123456789abcdef0123456789abcdef.20260101093015123.ovix");
    // Folders are nothing the suite could restore, whatever their names.
    const QString folderNamedAsBackup = backups->folder()
        + QStringLiteral("/folder.docx.0123456789abcdef0123456789abcdef.20260101093015123.ovix");
    const QString plainFolder = backups->folder() + QStringLiteral("/plain folder");
    QVERIFY(QDir().mkpath(folderNamedAsBackup));
    QVERIFY(QDir().mkpath(plainFolder));

    ShownPage shown({budget, vanished, plain, folderNamedAsBackup, malformed, plainFolder, budget,
                     QString()});
    QVERIFY(shown.exposed());
    QCOMPARE(shown.names(), (QStringList{QStringLiteral("Budget 2026.xlsx"),
                                         QStringLiteral("plain notes.txt"),
                                         QFileInfo(malformed).fileName(),
                                         QStringLiteral("Budget 2026.xlsx")}));
    const KCrashRecoverTreeItemWidget* first = shown.rows().constFirst();
    const QDateTime stamp(QDate::currentDate().addDays(-2), QTime(9, 30, 15));
    QCOMPARE(first->backupTime, stamp.toString(QStringLiteral("yyyy/MM/dd hh:mm")));
    QCOMPARE(first->fileSize, QStringLiteral("3KB"));
    QCOMPARE(shown.rows().at(1)->backupTime, QStringLiteral("2025/05/06 07:08"));
    QCOMPARE(shown.ticks(), (QList<bool>{true, true, true, true}));
    QVERIFY(shown.headerBox()->isChecked());
    QVERIFY(shown.list()->treeWidget()->selectedItems().isEmpty());

    const QList<orbalis::standin::DcEvent> pages = BackupFixture::events(QStringLiteral("page"));
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.at(0).fields.value("pagetype"), QStringLiteral("crash_recover"));
    // Every handed-over entry counts, also those not shown.
    QCOMPARE(pages.at(0).fields.value("remark"), QStringLiteral("crash_recover:8"));
    QCOMPARE(pages.at(0).fields.value("role"), QStringLiteral("Login"));

    // Read once: a later show keeps the rows and their ticks.
    shown.rows().constFirst()->checkBox->click();
    shown.page->hide();
    shown.page->show();
    QCOMPARE(shown.ticks(), (QList<bool>{false, true, true, true}));
}

void tst_KCrashRecoverWidget::emptyListStartsTickedAndRecoverDoesNothing()
{
    SavrixManagerInstance::instance()->setOpenParams({});
    KCrashRecoverWidget page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(page.fileManagerWidget()->headerWidget()->checkBox->isChecked());
    QCOMPARE(BackupFixture::events(QStringLiteral("page")).at(0).fields.value("remark"),
             QStringLiteral("crash_recover:0"));

    QSignalSpy handed(SavrixMgr::instance(), &SavrixMgr::recoverCrashedFiles);
    QSignalSpy pageTypes(&page, &KCrashRecoverWidget::pageTypeChanged);
    orbalis::standin::clearEvents(KCoreApplication::getDcInfo());
    QTest::mouseClick(page.recoverButton(), Qt::LeftButton);
    QCOMPARE(handed.count(), 0);
    QCOMPARE(pageTypes.count(), 0);
    QCOMPARE(page.views()->currentIndex(), 0);
    QVERIFY(orbalis::standin::events(KCoreApplication::getDcInfo()).isEmpty());
}

void tst_KCrashRecoverWidget::headerTicksEveryRowBothWays()
{
    const QString a = backups->add(QStringLiteral("a"), QStringLiteral("docx"), 0, QTime(8, 0));
    const QString b = backups->add(QStringLiteral("b"), QStringLiteral("docx"), 0, QTime(9, 0));
    const QString c = backups->add(QStringLiteral("c"), QStringLiteral("docx"), 0, QTime(10, 0));
    ShownPage shown({a, b, c});
    QVERIFY(shown.exposed());

    QTest::mouseClick(shown.headerBox(), Qt::LeftButton);
    QCOMPARE(shown.ticks(), (QList<bool>{false, false, false}));
    QTest::mouseClick(shown.headerBox(), Qt::LeftButton);
    QCOMPARE(shown.ticks(), (QList<bool>{true, true, true}));
    QVERIFY(shown.list()->treeWidget()->selectedItems().isEmpty());

    // One row off unticks the header; the last one back on ticks it again.
    shown.rows().at(1)->checkBox->click();
    QVERIFY(!shown.headerBox()->isChecked());
    shown.rows().at(1)->checkBox->click();
    QVERIFY(shown.headerBox()->isChecked());
}

void tst_KCrashRecoverWidget::rowClickTogglesOnce_data()
{
    QTest::addColumn<QString>("target"); // what the user clicks in the second row
    QTest::newRow("its check box") << QStringLiteral("rowBox");
    QTest::newRow("its name") << QStringLiteral("nameLabel");
    QTest::newRow("its size") << QStringLiteral("sizeLabel");
}

void tst_KCrashRecoverWidget::clickedRowDoesNotStayGrey()
{
    const QString a = backups->add(QStringLiteral("a"), QStringLiteral("docx"), 0, QTime(8, 0));
    const QString b = backups->add(QStringLiteral("b"), QStringLiteral("docx"), 0, QTime(9, 0));
    ShownPage shown({a, b});
    QVERIFY(shown.exposed());
    QTreeWidget* tree = shown.list()->treeWidget();
    KCrashRecoverTreeItemWidget* row = shown.rows().at(0);
    QTest::mouseClick(row->checkBox, Qt::LeftButton);
    QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{row->item});
    // The pointer goes away; the clicked row looks like any row not under it.
    QCursor::setPos(shown.page->mapToGlobal(QPoint(-50, -50)));
    QTest::mouseMove(shown.page.get(), QPoint(1, 1));
    QWidget* viewport = tree->viewport();
    const QImage picture = viewport->grab().toImage();
    const QRect clicked = tree->visualItemRect(row->item);
    const QRect other = tree->visualItemRect(shown.rows().at(1)->item);
    // The right end of a row shows only its background.
    const QPoint spot(viewport->width() - 3, clicked.center().y());
    const QPoint otherSpot(viewport->width() - 3, other.center().y());
    QCOMPARE(picture.pixelColor(spot * picture.devicePixelRatio()),
             picture.pixelColor(otherSpot * picture.devicePixelRatio()));
    QCOMPARE(picture.pixelColor(spot * picture.devicePixelRatio()), QColor(Qt::white));
}

void tst_KCrashRecoverWidget::earlierLinkFollowsThePointerAfterAScroll()
{
    QStringList files;
    for (int i = 0; i < 10; ++i)
        files.append(backups->add(QStringLiteral("doc %1").arg(i), QStringLiteral("docx"), 0,
                                  QTime(8, i)));
    ShownPage shown(files);
    QVERIFY(shown.exposed());
    QTreeWidget* tree = shown.list()->treeWidget();
    QWidget* viewport = tree->viewport();
    KCrashRecoverTreeItemWidget* first = shown.rows().at(1);
    const QPoint point = viewport->mapFromGlobal(first->mapToGlobal(first->rect().center()));
    QCursor::setPos(shown.page->mapToGlobal(QPoint(-50, -50)));
    QCursor::setPos(viewport->mapToGlobal(point));
    QTest::mouseMove(viewport, point);
    QTRY_VERIFY(!first->earlierLink->text().isEmpty());

    QWheelEvent wheel(point, viewport->mapToGlobal(point), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    auto* under = qobject_cast<KCrashRecoverTreeItemWidget*>(tree->itemWidget(tree->itemAt(point), 0));
    QVERIFY(under);
    QVERIFY(under != first);
    QTRY_VERIFY(!under->earlierLink->text().isEmpty());
    const auto rows = shown.rows();
    for (KCrashRecoverTreeItemWidget* row : rows) {
        if (row != under)
            QVERIFY2(row->earlierLink->text().isEmpty(), qPrintable(row->fileName));
    }
}

void tst_KCrashRecoverWidget::rowClickTogglesOnce()
{
    QFETCH(QString, target);
    const QString a = backups->add(QStringLiteral("a"), QStringLiteral("docx"), 0, QTime(8, 0));
    const QString b = backups->add(QStringLiteral("b"), QStringLiteral("docx"), 0, QTime(9, 0));
    ShownPage shown({a, b});
    QVERIFY(shown.exposed());
    KCrashRecoverTreeItemWidget* row = shown.rows().at(1);
    auto* widget = row->findChild<QWidget*>(target);
    QVERIFY(widget);

    QTest::mouseClick(widget, Qt::LeftButton);
    QCOMPARE(shown.ticks(), (QList<bool>{true, false}));
    QVERIFY(!shown.headerBox()->isChecked());
    QCOMPARE(shown.list()->treeWidget()->selectedItems(), QList<QTreeWidgetItem*>{row->item});

    QTest::mouseClick(widget, Qt::LeftButton);
    QCOMPARE(shown.ticks(), (QList<bool>{true, true}));
    QVERIFY(shown.headerBox()->isChecked());
}

void tst_KCrashRecoverWidget::recoverHandsOverTickedPathsUnchanged()
{
    const QString a = backups->add(QStringLiteral("a"), QStringLiteral("docx"), 0, QTime(8, 0));
    const QString b = backups->add(QStringLiteral("b"), QStringLiteral("xlsx"), 0, QTime(9, 0),
                                   QStringLiteral("grix"));
    // Spelled as the suite spelled it, not as the file system would.
    const QString bOtherwise = QFileInfo(b).path() + QStringLiteral("/./") + QFileInfo(b).fileName();
    const QString c = backups->add(QStringLiteral("c"), QStringLiteral("pptx"), 0, QTime(10, 0),
                                   QStringLiteral("pptx"));
    ShownPage shown({c, bOtherwise, a, c});
    QVERIFY(shown.exposed());
    QSignalSpy handed(SavrixMgr::instance(), &SavrixMgr::recoverCrashedFiles);
    QSignalSpy finished(shown.list(), &KRecoverFileManagerWidget::recoverFileFinished);

    shown.rows().at(2)->checkBox->click();
    shown.recover();
    QCOMPARE(handedOver(handed), (QList<QStringList>{{c, bOtherwise, c}}));
    QCOMPARE(finished.count(), 1);
    const QList<orbalis::standin::DcEvent> buttons = BackupFixture::events(QStringLiteral("button"));
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.at(0).fields.value("name"), QStringLiteral("recover"));
    QCOMPARE(buttons.at(0).fields.value("posotion"), QStringLiteral("crash_recover_page"));

    // The bottom bar stays under the finished view: "Recover" there hands the ticked files
    // over again and finishes again.
    QCOMPARE(shown.page->views()->currentIndex(), 1);
    QVERIFY(shown.page->recoverButton()->isVisible());
    QSignalSpy pageTypes(shown.page.get(), &KCrashRecoverWidget::pageTypeChanged);
    shown.recover();
    QCOMPARE(handed.count(), 2);
    QCOMPARE(handed.at(1).at(0).toStringList(), (QStringList{c, bOtherwise, c}));
    QCOMPARE(finished.count(), 2);
    QCOMPARE(pageTypes.count(), 1);
    QCOMPARE(shown.page->views()->currentIndex(), 1);
    // Back on the list, as it was, it does the same.
    QMetaObject::invokeMethod(shown.page.get(), "onShowMainContent");
    QVERIFY(shown.page->recoverButton()->isVisible());
    QCOMPARE(shown.ticks(), (QList<bool>{true, true, false, true}));
    shown.recover();
    QCOMPARE(handed.count(), 3);
    QCOMPARE(handed.at(2).at(0).toStringList(), (QStringList{c, bOtherwise, c}));
}

void tst_KCrashRecoverWidget::filesGoneSinceListingAreNamedNotHandedOver_data()
{
    QTest::addColumn<bool>("allGone");
    QTest::addColumn<bool>("folderInItsPlace");
    QTest::newRow("one of two gone") << false << false;
    QTest::newRow("all gone") << true << false;
    QTest::newRow("one of two replaced by a folder") << false << true;
}

void tst_KCrashRecoverWidget::filesGoneSinceListingAreNamedNotHandedOver()
{
    QFETCH(bool, allGone);
    QFETCH(bool, folderInItsPlace);
    const QString kept = backups->add(QStringLiteral("kept"), QStringLiteral("docx"), 0, QTime(8, 0));
    const QString gone = backups->add(QStringLiteral("gone"), QStringLiteral("docx"), 0, QTime(9, 0));
    ShownPage shown({kept, gone});
    QVERIFY(shown.exposed());
    QSignalSpy handed(SavrixMgr::instance(), &SavrixMgr::recoverCrashedFiles);
    QSignalSpy finished(shown.list(), &KRecoverFileManagerWidget::recoverFileFinished);

    // Deleted meanwhile, for example from the local page.
    QVERIFY(QFile::remove(gone));
    if (folderInItsPlace)
        QVERIFY(QDir().mkpath(gone));
    if (allGone)
        QVERIFY(QFile::remove(kept));
    auto answer = ModalAnswer::answerTips(2);
    shown.recover();
    QVERIFY(answer->answered());
    QVERIFY2(answer->seenText().contains(QStringLiteral("gone.docx")), qPrintable(answer->seenText()));
    QCOMPARE(answer->seenText().contains(QStringLiteral("kept.docx")), allGone);
    // Whether the rest went back, so that the user need not press again.
    QCOMPARE(answer->seenText().contains(QStringLiteral("The other selected files were recovered.")),
             !allGone);

    QCOMPARE(handedOver(handed), allGone ? QList<QStringList>{} : QList<QStringList>{{kept}});
    // "Had recover all selected files" would not be true.
    QCOMPARE(finished.count(), 0);
    QCOMPARE(shown.page->views()->currentIndex(), 0);
    QCOMPARE(shown.names(), allGone ? QStringList{} : QStringList{QStringLiteral("kept.docx")});

    // What went to the suite is no longer ticked: a second press hands nothing over again.
    QCOMPARE(shown.ticks(), allGone ? QList<bool>{} : QList<bool>{false});
    QVERIFY(!shown.headerBox()->isChecked() || allGone);
    const int handedBefore = handed.count();
    shown.recover();
    QCOMPARE(handed.count(), handedBefore);
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_KCrashRecoverWidget::earlierLinkOnlyWhileHovered()
{
    const QString budget = backups->add(QStringLiteral("Budget 2026"), QStringLiteral("xlsx"), 0,
                                        QTime(8, 0), QStringLiteral("grix"));
    ShownPage shown({budget});
    QVERIFY(shown.exposed());
    KCrashRecoverTreeItemWidget* row = shown.rows().constFirst();
    QVERIFY(row->earlierLink->text().isEmpty());

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(row, &enter);
    QVERIFY(row->earlierLink->text().contains(QStringLiteral("View earlier backups")));
    QSignalSpy asked(shown.page.get(), &KCrashRecoverWidget::viewEarlierBakcups);
    emit row->earlierLink->linkActivated(QStringLiteral("earlierbackups"));
    // The document's name, not the backup file's.
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), QStringLiteral("Budget 2026.xlsx"));
    const QList<orbalis::standin::DcEvent> buttons = BackupFixture::events(QStringLiteral("button"));
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.at(0).fields.value("name"), QStringLiteral("earlier_backup"));
    QCOMPARE(buttons.at(0).fields.value("posotion"), QStringLiteral("crash_recover_page"));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    QVERIFY(row->earlierLink->text().isEmpty());
}

void tst_KCrashRecoverWidget::earlierLinkFollowsTheNameClearOfTheSize_data()
{
    QTest::addColumn<QString>("document");
    QTest::addRow("short name") << QStringLiteral("Budget 2026");
    QTest::addRow("name longer than its column")
        << QStringLiteral("Minutes of the board meeting on the budget of the coming year, second draft");
}

// The link's text sat after the name's whole column and ran up to the size
// ("View earlier backups40KB"): it follows the name, and a gap stays before the size.
void tst_KCrashRecoverWidget::earlierLinkFollowsTheNameClearOfTheSize()
{
    QFETCH(QString, document);
    const QString file = backups->add(document, QStringLiteral("docx"), 0, QTime(8, 0));
    ShownPage shown({file});
    QVERIFY(shown.exposed());
    KCrashRecoverTreeItemWidget* row = shown.rows().constFirst();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(row, &enter);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    QLabel* name = row->nameLabel();
    auto* size = row->findChild<QLabel*>(QStringLiteral("sizeLabel"));
    QVERIFY(size);
    const QRect link = row->earlierLink->geometry();
    const int linkText = row->earlierLink->sizeHint().width();
    QVERIFY2(link.width() >= linkText, qPrintable(QStringLiteral("%1 of %2").arg(link.width()).arg(linkText)));
    // Right after the name's text.
    const int nameText = textWidth(name->font(), name->text());
    QVERIFY2(link.left() <= name->x() + nameText + 12,
             qPrintable(QStringLiteral("link at %1, name ends at %2").arg(link.left()).arg(name->x() + nameText)));
    QVERIFY2(link.left() + linkText + 8 <= size->x(),
             qPrintable(QStringLiteral("link ends at %1, size at %2").arg(link.left() + linkText).arg(size->x())));
    // The whole name stays in the tool tip when the link takes its room.
    QCOMPARE(name->toolTip(), document + QStringLiteral(".docx"));
}

void tst_KCrashRecoverWidget::keyboardFocusBringsItsRowIntoSight()
{
    // More rows than the list shows at once.
    QStringList files;
    for (int n = 0; n < 12; ++n)
        files.append(backups->add(QStringLiteral("doc%1").arg(n), QStringLiteral("docx"), 0, QTime(8, n)));
    ShownPage shown(files);
    QVERIFY(shown.exposed());
    QTreeWidget* tree = shown.list()->treeWidget();
    KCrashRecoverTreeItemWidget* last = shown.rows().constLast();
    const auto inSight = [tree, last] {
        return tree->viewport()->rect().contains(tree->visualItemRect(last->item));
    };
    QVERIFY(!inSight());
    // Focus events come only to the active window.
    QApplication::setActiveWindow(shown.page.get());
    QVERIFY(QTest::qWaitForWindowActive(shown.page.get()));
    last->checkBox->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(inSight());
}

void tst_KCrashRecoverWidget::longNameElidedWithPlainToolTip()
{
    const QString base = QStringLiteral("<b>Minutes<b> of the very long annual general meeting "
                                        "of the society held in the spring");
    const QString path = backups->add(base, QStringLiteral("docx"), 0, QTime(8, 0));
    ShownPage shown({path});
    QVERIFY(shown.exposed());
    QLabel* label = shown.rows().constFirst()->nameLabel();
    const QString full = base + QStringLiteral(".docx");
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(label->text() != full);
    QVERIFY(label->text().contains(QChar(0x2026)));
    QVERIFY(label->text().startsWith(QStringLiteral("<b>Min")));
    QVERIFY(label->text().endsWith(QStringLiteral(".docx")));
    QCOMPARE(label->toolTip(), SavrixLabel::plainToolTip(full));
}

void tst_KCrashRecoverWidget::dataRecoveryLinkAndCloseEvent()
{
    KCrashRecoverWidget page;
    page.onClose(); // not built yet: nothing to report
    QVERIFY(BackupFixture::events(QStringLiteral("button")).isEmpty());

    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    emit page.dataRecoverLink()->part(1)->clicked();
    const QByteArray launches = [this] {
        QFile file(profile->filePath(QStringLiteral("launch.jsonl")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QCOMPARE(launches, QByteArray("[\"datarecovery\",\"\",\"\"]\n"));
    const QList<orbalis::standin::DcEvent> repair = BackupFixture::events(QStringLiteral("repair"));
    QCOMPARE(repair.size(), 1);
    QCOMPARE(repair.at(0).fields.value("action"), QStringLiteral("start_recove"));
    QCOMPARE(repair.at(0).fields.value("position"), QStringLiteral("crash_recover_page"));

    page.onClose();
    const QList<orbalis::standin::DcEvent> buttons = BackupFixture::events(QStringLiteral("button"));
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.at(0).fields.value("name"), QStringLiteral("crash_recover_close"));
    QCOMPARE(buttons.at(0).fields.value("role"), QStringLiteral("Login"));
}

// ---- Finished view -------------------------------------------------------------------

void tst_KCrashRecoverWidget::roamingReplyDecidesSwitchAndHint_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("on");
    QTest::newRow("auto") << true << QStringLiteral("auto") << true;
    QTest::newRow("manual") << true << QStringLiteral("manual") << false;
    QTest::newRow("Auto is not auto") << true << QStringLiteral("Auto") << false;
    QTest::newRow("failed") << false << QStringLiteral("auto") << false;
}

void tst_KCrashRecoverWidget::roamingReplyDecidesSwitchAndHint()
{
    QFETCH(bool, ok);
    QFETCH(QString, mode);
    QFETCH(bool, on);
    cloud->setResponse(QStringLiteral("getRoamingMode"), ok, {{QStringLiteral("roamingmode"), mode}});
    KRecoverFileFinishedWidget view;
    QVERIFY(shownWithSwitch(view));
    QCOMPARE(cloud->callCount(QStringLiteral("getRoamingMode")), 1);
    QCOMPARE(cloud->callsOf(QStringLiteral("getRoamingMode")).at(0).args, QStringList());
    QTRY_COMPARE(view.roamingCheckBox->text().isEmpty(), false);
    QCOMPARE(view.roamingCheckBox->isChecked(), on);
    QCOMPARE(view.roamingCheckBox->text(), on ? QStringLiteral("Opened") : turnOnSyncText());
    // Never a recommendation of what is on already.
    QCOMPARE(view.hintLabel->text(), on ? QStringLiteral("Turned on %1").arg(roamingFeatureName())
                                        : roamingRecommendText());
    QCOMPARE(cloud->callCount(QStringLiteral("changeRoamingMode")), 0);
    QVERIFY(BackupFixture::events(QStringLiteral("switch")).isEmpty());
}

void tst_KCrashRecoverWidget::onlyNewestRoamingReplyCounts()
{
    if (!repliesCarryReturnedIds(cloud->replyPolicy()))
        QSKIP("answers out of request order can be told apart only by their ids");
    cloud->setHoldReplies(true);
    cloud->setResponses(QStringLiteral("getRoamingMode"),
                        {{true, {{QStringLiteral("roamingmode"), QStringLiteral("auto")}}},
                         {true, {{QStringLiteral("roamingmode"), QStringLiteral("manual")}}}});
    KRecoverFileFinishedWidget view;
    QVERIFY(shownWithSwitch(view));
    view.hide();
    view.show();
    QCOMPARE(cloud->heldReplyCount(), 2);

    // The newer answer (manual) first, then the older one (auto) arrives late.
    QVERIFY(cloud->releaseReply(1));
    QTRY_COMPARE(view.roamingCheckBox->text(), turnOnSyncText());
    QVERIFY(cloud->releaseReply(0));
    QVERIFY(repliesArrived(cloud->replyPolicy()));
    QVERIFY(!view.roamingCheckBox->isChecked());
    QCOMPARE(view.hintLabel->text(), roamingRecommendText());
}

void tst_KCrashRecoverWidget::userChangeDropsPendingReply()
{
    cloud->setHoldReplies(true);
    cloud->setResponse(QStringLiteral("getRoamingMode"), true,
                       {{QStringLiteral("roamingmode"), QStringLiteral("manual")}});
    KRecoverFileFinishedWidget view;
    QVERIFY(shownWithSwitch(view));

    QTest::mouseClick(view.roamingCheckBox, Qt::LeftButton);
    QVERIFY(view.roamingCheckBox->isChecked());
    QCOMPARE(view.roamingCheckBox->text(), QStringLiteral("Opened"));
    const QList<KScriptedCloudService::Call> changes = cloud->callsOf(QStringLiteral("changeRoamingMode"));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).args, QStringList{QStringLiteral("auto")});
    const QList<orbalis::standin::DcEvent> switches = BackupFixture::events(QStringLiteral("switch"));
    QCOMPARE(switches.size(), 1);
    QCOMPARE(switches.at(0).fields.value("name"), QStringLiteral("sync_auto"));
    QCOMPARE(switches.at(0).fields.value("status"), QStringLiteral("open"));
    QCOMPARE(switches.at(0).fields.value("position"), QStringLiteral("backup_recover_finished"));

    // The answer to the request before the click says "manual": it must not undo the click.
    cloud->releaseAllReplies();
    QVERIFY(repliesArrived(cloud->replyPolicy()));
    QVERIFY(view.roamingCheckBox->isChecked());
    QCOMPARE(view.roamingCheckBox->text(), QStringLiteral("Opened"));
}

void tst_KCrashRecoverWidget::switchingOff_data()
{
    QTest::addColumn<int>("answer"); // role pressed in the question, 0 the close button
    QTest::addColumn<bool>("switchedOff");
    QTest::newRow("keep open") << 4 << false;
    QTest::newRow("closed with x") << 0 << false;
    QTest::newRow("still close") << 5 << true;
}

void tst_KCrashRecoverWidget::switchingOff()
{
    QFETCH(int, answer);
    QFETCH(bool, switchedOff);
    cloud->setResponse(QStringLiteral("getRoamingMode"), true,
                       {{QStringLiteral("roamingmode"), QStringLiteral("auto")}});
    KRecoverFileFinishedWidget view;
    QVERIFY(shownWithSwitch(view));
    QTRY_VERIFY(view.roamingCheckBox->isChecked());

    auto question = ModalAnswer::answerTips(answer);
    QTest::mouseClick(view.roamingCheckBox, Qt::LeftButton);
    QVERIFY(question->answered());
    QCOMPARE(question->seenText(), roamingRecommendText());
    QCOMPARE(view.roamingCheckBox->isChecked(), !switchedOff);
    QCOMPARE(view.roamingCheckBox->text(), switchedOff ? turnOnSyncText() : QStringLiteral("Opened"));
    const QList<KScriptedCloudService::Call> changes = cloud->callsOf(QStringLiteral("changeRoamingMode"));
    const QList<orbalis::standin::DcEvent> switches = BackupFixture::events(QStringLiteral("switch"));
    if (switchedOff) {
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).args, QStringList{QStringLiteral("manual")});
        QCOMPARE(switches.size(), 1);
        QCOMPARE(switches.at(0).fields.value("status"), QStringLiteral("close"));
        QCOMPARE(view.hintLabel->text(), roamingRecommendText());
    } else {
        QVERIFY(changes.isEmpty());
        QVERIFY(switches.isEmpty());
    }
}

void tst_KCrashRecoverWidget::signedOutSwitchAsksToSignIn()
{
    cloud->setSignedIn(false);
    KRecoverFileFinishedWidget view;
    QVERIFY(shownWithSwitch(view));
    QTest::mouseClick(view.roamingCheckBox, Qt::LeftButton);
    QCOMPARE(cloud->loginPrompts(), 1);
    QVERIFY(!view.roamingCheckBox->isChecked());
    QCOMPARE(view.roamingCheckBox->text(), turnOnSyncText());
    QCOMPARE(cloud->callCount(QStringLiteral("changeRoamingMode")), 0);
    QVERIFY(BackupFixture::events(QStringLiteral("switch")).isEmpty());
}

void tst_KCrashRecoverWidget::noCloudServiceLeavesSwitchAsBuilt()
{
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    KRecoverFileFinishedWidget view;
    QVERIFY(shownWithSwitch(view));
    QCOMPARE(cloud->calls().size(), 0);
    QVERIFY(!view.roamingCheckBox->isChecked());
    QVERIFY(view.roamingCheckBox->text().isEmpty());
    QCOMPARE(view.hintLabel->text(), roamingRecommendText());
}

// ---- In the window ---------------------------------------------------------------------

void tst_KCrashRecoverWidget::windowRecoverThenBackKeepsTicks()
{
    const QString a = backups->add(QStringLiteral("a"), QStringLiteral("docx"), 0, QTime(8, 0));
    const QString b = backups->add(QStringLiteral("b"), QStringLiteral("docx"), 0, QTime(9, 0));
    QVERIFY(openBackupCenter(3, {{QStringLiteral("crashfilelist"), QStringList{a, b}}}));
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    KCrashRecoverWidget* page = windowPage();
    QCOMPARE(window()->currentPageType(), int(PageCrashRecover));
    QCOMPARE(window()->pages()->currentWidget(), page);
    auto* title = window()->findChild<SavrixTitleWidget*>(QStringLiteral("titleWidget"));
    QVERIFY(title);

    QSignalSpy titles(page, &KCrashRecoverWidget::updateTitle);
    QSignalSpy handed(SavrixMgr::instance(), &SavrixMgr::recoverCrashedFiles);
    page->fileManagerWidget()->rows().at(0)->checkBox->click();
    QTest::mouseClick(page->recoverButton(), Qt::LeftButton);
    QCOMPARE(handedOver(handed), (QList<QStringList>{{b}}));
    QCOMPARE(window()->currentPageType(), int(PageRecoverFinished));
    QCOMPARE(window()->history(), QVector<int>{PageCrashRecover});
    QCOMPARE(page->views()->currentIndex(), 1);
    QCOMPARE(titles.count(), 1);
    QCOMPARE(titles.at(0).at(0).toString(), QStringLiteral("Back to recover list"));
    QVERIFY(titles.at(0).at(1).toBool());
    QVERIFY(title->backBtn->isActive());

    window()->onBackPrePage();
    QCOMPARE(window()->currentPageType(), int(PageCrashRecover));
    QCOMPARE(page->views()->currentIndex(), 0);
    QVERIFY(!title->backBtn->isActive());
    QVERIFY(window()->history().isEmpty());
    QList<bool> ticks;
    for (KCrashRecoverTreeItemWidget* row : page->fileManagerWidget()->rows())
        ticks.append(row->checkBox->isChecked());
    QCOMPARE(ticks, (QList<bool>{false, true}));
}

void tst_KCrashRecoverWidget::crashListSurvivesLaterOpens()
{
    const QString a = backups->add(QStringLiteral("a"), QStringLiteral("docx"), 0, QTime(8, 0));
    // Handed over while another page opens; two more opens come before the page is seen.
    QVERIFY(openBackupCenter(4, {{QStringLiteral("crashfilelist"), QStringList{a}}}));
    QVERIFY(openBackupCenter(0, {}));
    window()->hide();
    QVERIFY(openBackupCenter(3, {{QStringLiteral("entry"), QStringLiteral("again")}}));
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    const QList<KCrashRecoverTreeItemWidget*> rows = windowPage()->fileManagerWidget()->rows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0)->fileName, QStringLiteral("a.docx"));
}

void tst_KCrashRecoverWidget::laterPageOffersNothingAlreadyTaken()
{
    const QString a = backups->add(QStringLiteral("a"), QStringLiteral("docx"), 0, QTime(8, 0));
    {
        ShownPage first({a});
        QVERIFY(first.exposed());
        QCOMPARE(first.names(), QStringList{QStringLiteral("a.docx")});
    }
    // A later window of the same run, opened without a new list: what the first one took
    // (and perhaps recovered) is not offered again.
    KCrashRecoverWidget later;
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    QVERIFY(QTest::qWaitFor([&later] { return later.fileManagerWidget() != nullptr; }));
    QVERIFY(later.fileManagerWidget()->rows().isEmpty());
    const QList<orbalis::standin::DcEvent> pages = BackupFixture::events(QStringLiteral("page"));
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages.at(1).fields.value("remark"), QStringLiteral("crash_recover:0"));

    // A new list handed over is offered in full.
    const QString b = backups->add(QStringLiteral("b"), QStringLiteral("docx"), 0, QTime(9, 0));
    ShownPage next({b, a});
    QVERIFY(next.exposed());
    QCOMPARE(next.names(), (QStringList{QStringLiteral("b.docx"), QStringLiteral("a.docx")}));
}

void tst_KCrashRecoverWidget::earlierBackupsGiveFullWidthTipBar()
{
    const QString a = backups->add(QStringLiteral("report"), QStringLiteral("docx"), 0, QTime(8, 0));
    backups->add(QStringLiteral("other"), QStringLiteral("docx"), 0, QTime(9, 0));
    BackupFixture::rescan();
    QVERIFY(openBackupCenter(3, {{QStringLiteral("crashfilelist"), QStringList{a}}}));
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QVERIFY(QTest::qWaitFor([] { return !windowPage()->fileManagerWidget()->rows().isEmpty(); }));
    KCrashRecoverTreeItemWidget* row = windowPage()->fileManagerWidget()->rows().at(0);
    // The request may come while the window is away: the local page is built unseen then.
    window()->hide();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(row, &enter);
    emit row->earlierLink->linkActivated(QStringLiteral("earlierbackups"));
    QCOMPARE(window()->currentPageType(), int(PageLocal));
    auto* local = qobject_cast<KLocalBackupPage*>(window()->pages()->currentWidget());
    QVERIFY(local && local->isBuilt());

    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QTRY_VERIFY(local->tipBar()->isVisible());
    QVERIFY(local->width() > 600);
    QTRY_COMPARE(local->tipBar()->width(), local->width());
}

void tst_KCrashRecoverWidget::titleBarCloseReachesThePage()
{
    QVERIFY(openBackupCenter(3, {}));
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    auto* title = window()->findChild<SavrixTitleWidget*>(QStringLiteral("titleWidget"));
    orbalis::standin::clearEvents(KCoreApplication::getDcInfo());
    emit title->closeWindow();
    QVERIFY(!window()->isVisible());
    const QList<orbalis::standin::DcEvent> buttons = BackupFixture::events(QStringLiteral("button"));
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.at(0).fields.value("name"), QStringLiteral("crash_recover_close"));
}

SAVRIX_TEST_MAIN(tst_KCrashRecoverWidget)
#include "tst_kcrashrecoverwidget.moc"
