#include "tests/localbackup/backupfixture.h"

#include "cloudbackup/kcloudbackuphomewidget.h"
#include "cloudbackup/kcloudbackupwidget.h"
#include "cloudbackup/kfilechooser.h"
#include "cloudbackup/kuploadcloudfilesdialog.h"
#include "cloudbackup/kuploadfinishedwidget.h"
#include "cloudbackup/kuploadingwidget.h"
#include "crashrecover/kcrashrecovertreeitemwidget.h"
#include "host/standin/kscriptedcloudservice.h"
#include "host/standin/kcoreapplicationseams.h"
#include "localbackup/kbackupfileemptywidget.h"
#include "localbackup/kbackupfileinfowidget.h"
#include "localbackup/kbackuptreeitemwidget.h"
#include "localbackup/klocalbackupheaderwidget.h"
#include "localbackup/klocalbackuppage.h"
#include "shell/savrixobject.h"
#include "tests/common/accessiblewalk.h"
#include "tests/common/modalhelper.h"
#include "tests/common/savrixtestmain.h"
#include "widgets/kfocusring.h"
#include "widgets/savrixbutton.h"
#include "widgets/savrixcomboboxex.h"
#include "widgets/savrixlabel.h"
#include "widgets/savrixlineedit.h"
#include "widgets/savrixpictureboxex.h"
#include "window/savrixwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

SavrixWindow* window()
{
    return SavrixManagerInstance::instance()->existingWindow();
}

KLocalBackupPage* localPage()
{
    return qobject_cast<KLocalBackupPage*>(window()->pages()->widget(PageLocal));
}

QString faultText(const QStringList& faults)
{
    return faults.join(QLatin1Char('\n'));
}

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double luminance(const QColor& c)
{
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

// Tab from the window's first stop until the widget has the focus; false after a round.
bool tabTo(QWidget* target)
{
    for (int i = 0; i < 80 && QApplication::focusWidget() != target; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window(),
                        Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}

} // namespace

class tst_Accessibility : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void everyPageNamesItsControls_data();
    void everyPageNamesItsControls();
    void hoverControlsAndTickedRowsAreNamed();
    void rowActionsDoWhatTheButtonsDo_data();
    void rowActionsDoWhatTheButtonsDo();
    void suggestionsAndDialogSpeak();
    void tabWalksTheWindowInOrder();
    void navigationRowsSwitchByKeyboard_data();
    void navigationRowsSwitchByKeyboard();
    void settingsPageHasAKeyboardWayBack();
    void focusRingOnlyFromTheKeyboard_data();
    void focusRingOnlyFromTheKeyboard();
    void noRingWhereQtMovesTheFocus();
    void categoryButtonsExposeTheirState();
    void crashRowsByKeyboard();
    void questionFromTheKeyboardShowsItsFocus();
    void uploadDialogWhileUploadingAndAfter();

private:
    std::unique_ptr<BackupFixture> fixture;
    // The backups of "report", by days before today.
    QVector<QStringList> reports;
};

void tst_Accessibility::init()
{
    fixture.reset(new BackupFixture);
    reports.clear();
    for (int day = 0; day < 3; ++day) {
        reports.append(
            {fixture->add(QStringLiteral("report"), QStringLiteral("docx"), day, QTime(9, 15)),
             fixture->add(QStringLiteral("report"), QStringLiteral("docx"), day, QTime(11, 40))});
    }
    const QString budget = fixture->add(QStringLiteral("budget"), QStringLiteral("xlsx"), 1,
                                        QTime(10, 5), QStringLiteral("grix"));
    // Handed over as after a crash, so that the crash recovery page lists something.
    QVERIFY(openBackupCenter(4, {{QStringLiteral("crashfilelist"), QStringList{budget}}}));
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QApplication::setActiveWindow(window());
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QTRY_VERIFY(localPage()->fileList()->documentRow(0));
}

void tst_Accessibility::cleanup()
{
    fixture.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_Accessibility::everyPageNamesItsControls_data()
{
    QTest::addColumn<int>("pageType");
    for (int type = PageHome; type <= PageRecoverFinished; ++type)
        QTest::addRow("page %d", type) << type;
}

void tst_Accessibility::everyPageNamesItsControls()
{
    QFETCH(int, pageType);
    window()->hide();
    window()->showPage(pageType);
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // Lists place their row widgets in a delayed layout.
    QTest::qWait(20);
    const QStringList faults = AccessibleWalk::faults(window());
    QVERIFY2(faults.isEmpty(), qPrintable(faultText(faults)));
}

void tst_Accessibility::hoverControlsAndTickedRowsAreNamed()
{
    KBackupFileInfoWidget* list = localPage()->fileList();
    KBackupTreeItemWidget* document = list->documentRow(0);
    QVERIFY(document->hasFileRows());
    // The hover controls show on Enter; a ticked row enables "delete(N)".
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(document, &enter);
    QApplication::sendEvent(document->fileRowWidgets().constFirst(), &enter);
    QVERIFY(document->deleteBtn()->isVisible());
    QVERIFY(document->fileRowWidgets().constFirst()->openBtn()->isVisible());
    list->documentRow(1)->selectBox()->click();
    QVERIFY(list->headerWidget()->deleteText()->isEnabled());

    const QStringList faults = AccessibleWalk::faults(window());
    QVERIFY2(faults.isEmpty(), qPrintable(faultText(faults)));

    // Each check box says which document and day it ticks.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(document->selectBox());
    QVERIFY(box->text(QAccessible::Name).startsWith(QLatin1String("report, ")));
    QVERIFY(box->text(QAccessible::Name)
                .endsWith(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))));
    // The rows' own actions, for a screen reader that cannot hover.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(document);
    QVERIFY(row->actionInterface());
    const QStringList actions = row->actionInterface()->actionNames();
    QVERIFY2(actions.contains(KBackupTreeItemWidget::tr("Open All"))
                 && actions.contains(KBackupTreeItemWidget::tr("Delete")),
             qPrintable(actions.join(',')));
}

void tst_Accessibility::rowActionsDoWhatTheButtonsDo_data()
{
    // The row is found by the start of its first cell's text, as a screen reader reads it.
    QTest::addColumn<QString>("rowText");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("answer"); // the question's button pressed; -1: no question
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("outcome");

    const QString yesterday =
        QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy/MM/dd"));
    const QString document = QStringLiteral("report, 2 backup files, ") + yesterday;
    const QString openAll = KBackupTreeItemWidget::tr("Open All");
    const QString remove = KBackupTreeItemWidget::tr("Delete");
    QTest::addRow("document: Open All, confirmed")
        << document << openAll << 2 << "About to open all backup files of report" << "opened all";
    QTest::addRow("document: Open All, cancelled")
        << document << openAll << 3 << "About to open all backup files of report" << "kept";
    QTest::addRow("document: delete, confirmed")
        << document << remove << 2 << "About to delete all backup files of \"report\"" << "deleted";
    QTest::addRow("document: delete, cancelled")
        << document << remove << 3 << "About to delete all backup files of \"report\"" << "kept";
    QTest::addRow("document: tick")
        << document << QAccessibleActionInterface::toggleAction() << -1 << QString() << "ticked";
    QTest::addRow("file: open")
        << QStringLiteral("report.docx, ") << KBackupTreeItemWidget::tr("Open") << -1 << QString()
        << "opened one";
    QTest::addRow("footer: set save cycle")
        << QStringLiteral("Nothing found? ") << QAccessibleActionInterface::pressAction() << -1
        << QString() << "settings";
}

void tst_Accessibility::rowActionsDoWhatTheButtonsDo()
{
    QFETCH(QString, rowText);
    QFETCH(QString, action);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(QString, outcome);

    // Reached from the window down, as a screen reader reaches it.
    QAccessibleInterface* cell = AccessibleWalk::find(
        QAccessible::queryAccessibleInterface(window()), [&](QAccessibleInterface* iface) {
            return iface->role() == QAccessible::TreeItem
                   && iface->text(QAccessible::Name).startsWith(rowText);
        });
    QVERIFY(cell);
    QAccessibleActionInterface* actions = cell->actionInterface();
    QVERIFY(actions);
    QVERIFY2(actions->actionNames().contains(action), qPrintable(actions->actionNames().join(',')));
    if (rowText.startsWith(QLatin1String("report, "))) {
        // A document offers all of its row's controls, whatever was asked for here.
        const QStringList names = actions->actionNames();
        QVERIFY(names.contains(KBackupTreeItemWidget::tr("Open All")));
        QVERIFY(names.contains(KBackupTreeItemWidget::tr("Delete")));
        QVERIFY(!actions->keyBindingsForAction(KBackupTreeItemWidget::tr("Delete")).isEmpty());
    }

    const int popsBefore = BackupFixture::events(QStringLiteral("pop")).size();
    auto reply = ModalAnswer::answerTips(qMax(answer, 0));
    actions->doAction(action);
    // The call returns at once: a screen reader waits for it, the question comes after.
    QVERIFY(!QApplication::activeModalWidget());
    if (answer < 0) {
        QTest::qWait(50);
        QVERIFY(!reply->answered());
    } else {
        QTRY_VERIFY(reply->answered());
        QVERIFY2(reply->seenText().startsWith(question), qPrintable(reply->seenText()));
    }

    KBackupFileInfoWidget* list = localPage()->fileList();
    if (outcome == QLatin1String("opened all")) {
        QTRY_COMPARE(fixture->launches().size(), 1);
        QCOMPARE(fixture->launches().constFirst(), QStringList{"/ovix"} + reports.at(1));
        QCOMPARE(BackupFixture::events(QStringLiteral("backupfile")).constLast().fields.value("open_type"),
                 QStringLiteral("all"));
    } else if (outcome == QLatin1String("opened one")) {
        QTRY_COMPARE(fixture->launches().size(), 1);
        QCOMPARE(fixture->launches().constFirst(), (QStringList{"/ovix", reports.at(0).constFirst()}));
    } else if (outcome == QLatin1String("deleted")) {
        for (const QString& path : reports.at(1))
            QTRY_VERIFY(!QFile::exists(path));
        QVERIFY(QFile::exists(reports.at(0).constFirst()));
        QCOMPARE(BackupFixture::events(QStringLiteral("pop")).constLast().fields.value("remark"),
                 QStringLiteral("backup_delete:del_all:1"));
    } else if (outcome == QLatin1String("kept")) {
        QTest::qWait(50);
        QVERIFY(fixture->launches().isEmpty());
        for (const QStringList& day : qAsConst(reports)) {
            for (const QString& path : day)
                QVERIFY(QFile::exists(path));
        }
    } else if (outcome == QLatin1String("ticked")) {
        QTRY_COMPARE(list->selection().size(), 1);
        QCOMPARE(list->headerWidget()->deleteText()->fullText(), QStringLiteral("delete(1)"));
        QVERIFY(cell->state().checked);
        actions->doAction(action);
        QTRY_VERIFY(list->selection().isEmpty());
    } else if (outcome == QLatin1String("settings")) {
        QTRY_COMPARE(window()->currentPageType(), int(PageSetup));
    }
    // A question is reported as the delete button reports it; nothing else is.
    const int popsAfter = BackupFixture::events(QStringLiteral("pop")).size();
    QCOMPARE(popsAfter - popsBefore, action == KBackupTreeItemWidget::tr("Delete") ? 1 : 0);
}

void tst_Accessibility::suggestionsAndDialogSpeak()
{
    SavrixComboboxEx* search = localPage()->searchWidget();
    search->onLineEditMouseRelease();
    QTRY_VERIFY(search->isPopupShown());
    QWidget* popup = search->suggestionList()->window();
    QStringList faults = AccessibleWalk::faults(popup);
    QVERIFY2(faults.isEmpty(), qPrintable(faultText(faults)));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(search->suggestionList());
    QVERIFY(list->childCount() > 0);
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i)
        names.append(list->child(i)->text(QAccessible::Name));
    QCOMPARE(names.size(), 2);
    QVERIFY2(names.contains(QLatin1String("report")) && names.contains(QLatin1String("budget")),
             qPrintable(names.join(',')));
    search->onLineEditingFinished();

    // A question: the dialog is named by its title, its text is its description.
    QStringList dialogFaults;
    QString description;
    auto answer = ModalAnswer::answerWith([&](QWidget* modal) {
        auto* dialog = qobject_cast<KTipsDialog*>(modal);
        if (!dialog)
            return false;
        dialogFaults = AccessibleWalk::faults(dialog);
        description = QAccessible::queryAccessibleInterface(dialog)->text(QAccessible::Description);
        dialog->buttonsOfRole(3).constFirst()->setFocus();
        static_cast<QAbstractButton*>(dialog->buttonsOfRole(3).constFirst())->click();
        return true;
    });
    localPage()->fileList()->documentRow(0)->askDelete();
    QVERIFY(answer->answered());
    QVERIFY2(dialogFaults.isEmpty(), qPrintable(faultText(dialogFaults)));
    QCOMPARE(description, answer->seenText());
    QVERIFY(description.contains(QLatin1String("report")));
}

void tst_Accessibility::tabWalksTheWindowInOrder()
{
    window()->navigationList()->setFocus(Qt::TabFocusReason);
    QStringList order;
    QSet<QWidget*> seen;
    for (int i = 0; i < 60; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        if (seen.contains(focus))
            break;
        seen.insert(focus);
        QVERIFY2(focus->isVisible() && focus->width() >= 4 && focus->height() >= 4,
                 qPrintable(focus->objectName()));
        order.append(focus->objectName());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    const QStringList expected = {
        QStringLiteral("navList"),      QStringLiteral("setupButton"),
        QStringLiteral("feedbackWidget"), QStringLiteral("accountInfoWidget"),
        QStringLiteral("minimizeButton"), QStringLiteral("closeButton"),
        QStringLiteral("lineEdit"),     QStringLiteral("searchButton"),
        QStringLiteral("docButton"),    QStringLiteral("slideButton"),
        QStringLiteral("sheetButton"),  QStringLiteral("allButton"),
        QStringLiteral("selectAllBox"), QStringLiteral("nameLabel"),
        QStringLiteral("timeLabel"),    QStringLiteral("tree"),
        QStringLiteral("settingLink"),  QStringLiteral("closeButton")};
    QCOMPARE(order, expected);

    // Ticking a row puts "delete(N)" where it shows, after "File Name".
    localPage()->fileList()->documentRow(0)->selectBox()->click();
    QVERIFY(tabTo(localPage()->fileList()->headerWidget()->nameCaption()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), localPage()->fileList()->headerWidget()->deleteText());
}

void tst_Accessibility::navigationRowsSwitchByKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addRow("Return") << int(Qt::Key_Return);
    QTest::addRow("Space") << int(Qt::Key_Space);
}

void tst_Accessibility::navigationRowsSwitchByKeyboard()
{
    QFETCH(int, key);
    QListWidget* nav = window()->navigationList();
    nav->setFocus(Qt::TabFocusReason);
    QCOMPARE(window()->currentPageType(), int(PageLocal));
    QTest::keyClick(nav, Qt::Key_Down);
    // The arrow only moves the highlight, which the ring shows; the selected look stays on
    // the row of the page shown.
    QCOMPARE(window()->currentPageType(), int(PageLocal));
    QCOMPARE(nav->currentRow(), int(PageCloud));
    QVERIFY(nav->item(PageLocal)->isSelected());
    QVERIFY(!nav->item(PageCloud)->isSelected());
    QTRY_VERIFY(KFocusRing::instance()->isShown());
    const QRect cloudRow(nav->viewport()->mapTo(window(), nav->visualItemRect(nav->item(PageCloud)).topLeft()),
                         nav->visualItemRect(nav->item(PageCloud)).size());
    QVERIFY(KFocusRing::instance()->ringGeometry().intersects(cloudRow));
    QTest::keyClick(nav, Qt::Key(key));
    QVERIFY(nav->item(PageCloud)->isSelected());
    QCOMPARE(window()->currentPageType(), int(PageCloud));
    QCOMPARE(window()->pages()->currentIndex(), int(PageCloud));
    QTest::keyClick(nav, Qt::Key_Up);
    QTest::keyClick(nav, Qt::Key(key));
    QCOMPARE(window()->currentPageType(), int(PageLocal));
}

void tst_Accessibility::settingsPageHasAKeyboardWayBack()
{
    auto* setup = window()->findChild<SavrixButton*>(QStringLiteral("setupButton"));
    QVERIFY(setup);
    setup->setFocus(Qt::TabFocusReason);
    QTest::keyClick(setup, Qt::Key_Space);
    QCOMPARE(window()->currentPageType(), int(PageSetup));
    QAccessibleInterface* setupIface = QAccessible::queryAccessibleInterface(setup);
    QVERIFY(setupIface->state().checked);

    auto* back = window()->findChild<QWidget*>(QStringLiteral("backBtn"));
    QVERIFY(tabTo(back));
    QCOMPARE(QAccessible::queryAccessibleInterface(back)->role(), QAccessible::Button);
    QTest::keyClick(back, Qt::Key_Return);
    QCOMPARE(window()->currentPageType(), int(PageLocal));

    // Alt+Left steps back as well.
    window()->onOpenSetupPage();
    QTest::keyClick(window()->navigationList(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(window()->currentPageType(), int(PageLocal));
}

// Qt hands the focus on "by Tab" when the focused control goes: after a deletion by mouse a
// ring framed the empty state that took the place of the list and its focused header.
void tst_Accessibility::noRingWhereQtMovesTheFocus()
{
    KFocusRing* ring = KFocusRing::instance();
    KBackupFileInfoWidget* list = localPage()->fileList();
    QTest::mouseClick(list->headerWidget()->selectAll(), Qt::LeftButton, {}, QPoint(4, 8));
    QVERIFY(list->headerWidget()->selectAll()->isChecked());
    QCOMPARE(QApplication::focusWidget(), list->headerWidget()->selectAll());
    // Gone while the window is active, as at the end of a long deletion.
    const QStringList files = QDir(fixture->folder()).entryList(QDir::Files);
    for (const QString& file : files)
        QVERIFY(QFile::remove(QDir(fixture->folder()).filePath(file)));
    BackupFixture::rescan();
    QTRY_VERIFY(localPage()->emptyState()->isVisible());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    QVERIFY2(!ring->isShown(), qPrintable(focus->objectName()));
    // The keyboard brings it back.
    QTest::keyClick(focus, Qt::Key_Tab);
    QTRY_VERIFY(ring->isShown());
}

void tst_Accessibility::focusRingOnlyFromTheKeyboard_data()
{
    QTest::addColumn<QString>("target");
    QTest::addRow("search box on the white page") << QStringLiteral("lineEdit");
    QTest::addRow("navigation row on blue") << QStringLiteral("navList");
    QTest::addRow("Setup button on blue") << QStringLiteral("setupButton");
    QTest::addRow("close button on the grey title") << QStringLiteral("closeButton");
    QTest::addRow("category button") << QStringLiteral("docButton");
    QTest::addRow("backup list row") << QStringLiteral("tree");
}

void tst_Accessibility::focusRingOnlyFromTheKeyboard()
{
    QFETCH(QString, target);
    QWidget* widget = nullptr;
    const QList<QWidget*> candidates = window()->findChildren<QWidget*>(target);
    for (QWidget* w : candidates) {
        if (w->isVisible() && w->window() == window())
            widget = w;
    }
    QVERIFY(widget);
    window()->navigationList()->setFocus(Qt::TabFocusReason);
    if (widget != window()->navigationList()) {
        QVERIFY(tabTo(widget));
    } else {
        // Round the window once, so that the list is reached by Tab too.
        QTest::keyClick(widget, Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), widget);
    }
    KFocusRing* ring = KFocusRing::instance();
    QTRY_VERIFY(ring->isShown());
    const QRect around = ring->ringGeometry();
    QVERIFY(!around.isEmpty());

    // Against what surrounds it: the pixels just outside the ring, or just inside it for
    // a row that fills its list.
    const QImage shot = window()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    const auto pixel = [&](int x, int y) { return QColor(shot.pixel(int(x * dpr), int(y * dpr))); };
    const QColor ringColor = ring->ringColor();
    QCOMPARE(pixel(around.center().x(), around.top()).rgb(), ringColor.rgb());
    const bool inside = target == QLatin1String("navList") || target == QLatin1String("tree");
    const QColor next = inside ? pixel(around.center().x(), around.top() + 4 * dpr)
                               : pixel(around.center().x(), around.top() - 1);
    QVERIFY2(contrast(ringColor, next) >= 3.0,
             qPrintable(QStringLiteral("%1 against %2: %3")
                            .arg(ringColor.name(), next.name())
                            .arg(contrast(ringColor, next))));

    // A click: no ring, neither where it lands nor where a click puts the focus.
    QTest::mouseClick(localPage(), Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    QVERIFY(!ring->isShown());
    QTest::mouseClick(localPage()->categoryButtons().first(), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), localPage()->categoryButtons().first());
    QVERIFY(!ring->isShown());
}

void tst_Accessibility::categoryButtonsExposeTheirState()
{
    const QVector<SavrixButton*> buttons = localPage()->categoryButtons();
    const auto checked = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->state().checked != 0;
    };
    QVERIFY(checked(buttons.last()));
    QVERIFY(!checked(buttons.first()));
    buttons.first()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(buttons.first(), Qt::Key_Space);
    QVERIFY(checked(buttons.first()));
    QVERIFY(!checked(buttons.last()));
    // Pressing the selected one again keeps it selected.
    QTest::keyClick(buttons.first(), Qt::Key_Space);
    QVERIFY(checked(buttons.first()));
    QVERIFY(QAccessible::queryAccessibleInterface(buttons.first())->state().checkable);
}

void tst_Accessibility::crashRowsByKeyboard()
{
    window()->hide();
    window()->showPage(PageCrashRecover);
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QApplication::setActiveWindow(window());
    auto* row = window()->findChild<KCrashRecoverTreeItemWidget*>();
    QVERIFY(row);
    QTRY_VERIFY(row->checkBox->isVisible());
    QVERIFY(row->checkBox->isChecked());
    window()->navigationList()->setFocus(Qt::TabFocusReason);
    QVERIFY(tabTo(row->checkBox));
    QTest::keyClick(row->checkBox, Qt::Key_Space);
    QVERIFY(!row->checkBox->isChecked());

    // The hover link shows while it has the focus and opens the earlier backups.
    QVERIFY(row->earlierLink->text().isEmpty());
    QTest::keyClick(row->checkBox, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), row->earlierLink);
    QVERIFY(!row->earlierLink->text().isEmpty());
    QTest::keyClick(row->earlierLink, Qt::Key_Return);
    QCOMPARE(window()->currentPageType(), int(PageLocal));
    QCOMPARE(localPage()->searchWidget()->text(), QStringLiteral("budget.xlsx"));
}

void tst_Accessibility::questionFromTheKeyboardShowsItsFocus()
{
    QTreeWidget* tree = localPage()->fileList()->treeWidget();
    window()->navigationList()->setFocus(Qt::TabFocusReason);
    QVERIFY(tabTo(tree));
    QTest::keyClick(tree, Qt::Key_Down);
    bool ringOnCancel = false;
    bool cancelFocused = false;
    auto answer = ModalAnswer::answerWith([&](QWidget* modal) {
        auto* dialog = qobject_cast<KTipsDialog*>(modal);
        if (!dialog)
            return false;
        // The offscreen platform does not activate a new window by itself.
        if (QApplication::activeWindow() != dialog) {
            QApplication::setActiveWindow(dialog);
            return false;
        }
        // Wait for the ring to settle on the safe answer.
        KFocusRing* focusRing = KFocusRing::instance();
        if (!focusRing->isShown() || focusRing->ringWidget()->window() != dialog)
            return false;
        QWidget* cancel = dialog->buttonsOfRole(3).constFirst();
        cancelFocused = QApplication::focusWidget() == cancel;
        ringOnCancel = focusRing->ringGeometry().contains(
            QRect(cancel->mapTo(dialog, QPoint(0, 0)), cancel->size()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        return true;
    });
    QTest::keyClick(tree, Qt::Key_Delete);
    QVERIFY(answer->answered());
    QVERIFY(cancelFocused);
    QVERIFY(ringOnCancel);
    // Back in the list, the ring follows the focus there.
    QApplication::setActiveWindow(window());
    QTRY_VERIFY(KFocusRing::instance()->isShown()
                && KFocusRing::instance()->ringWidget()->window() == window());
}

void tst_Accessibility::uploadDialogWhileUploadingAndAfter()
{
    KScriptedCloudService cloud;
    cloud.setSignedIn(true, QStringLiteral("alice"));
    cloud.setResponse(QStringLiteral("getRoamingMode"), true, {{"roamingmode", "manual"}});
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), &cloud);
    const QStringList chosen = reports.at(0);
    kfilechooser::setChooser([&chosen](QWidget*, const QString&) { return chosen; });
    struct Restore
    {
        ~Restore()
        {
            kfilechooser::setChooser(nullptr);
            orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
        }
    } restore;

    window()->hide();
    window()->showPage(PageCloud);
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    auto* page = qobject_cast<KCloudBackupWidget*>(window()->pages()->widget(PageCloud));
    QVERIFY(page);
    KCloudBackupHomeWidget* home = page->homeWidget();
    QTRY_VERIFY(home && home->chooseButton()->isVisible());
    // The answers wait: the upload goes on until the test lets it end.
    cloud.setHoldReplies(true);
    home->chooseButton()->click();
    QPointer<KUploadCloudFilesDialog> dialog = home->uploadDialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible() && dialog->uploadingView()->isVisible());
    QVERIFY(dialog->uploadingView()->isUploading());
    QTest::qWait(20);
    QStringList faults = AccessibleWalk::faults(dialog);
    QVERIFY2(faults.isEmpty(), qPrintable(faultText(faults)));

    // Every file stored: the summary.
    cloud.setHoldReplies(false);
    cloud.releaseAllReplies();
    QMap<QString, QString> stored;
    for (const QString& path : chosen)
        stored.insert(path, QStringLiteral("ok"));
    cloud.setResponse(QStringLiteral("getBatchUploadFileListState"), true, stored);
    QMetaObject::invokeMethod(dialog->uploadingView(), "onUpdateUploadFilesStatus");
    QTRY_COMPARE(dialog->currentView(), 1);
    QTRY_VERIFY(dialog->finishedView()->continueLabel()->isVisible());
    QTest::qWait(20);
    faults = AccessibleWalk::faults(dialog);
    QVERIFY2(faults.isEmpty(), qPrintable(faultText(faults)));
    delete dialog.data();
}

SAVRIX_TEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
