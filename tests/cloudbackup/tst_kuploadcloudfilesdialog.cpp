#include "cloudfixture.h"
#include "tests/common/replymodes.h"

#include "cloudbackup/kuploadcloudfilesdialog.h"
#include "cloudbackup/kuploadfinishedwidget.h"
#include "cloudbackup/kuploadingwidget.h"
#include "shell/savrixcommon.h"
#include "tests/common/modalhelper.h"
#include "widgets/savrixiconbutton.h"
#include "widgets/savrixtextbuttonex.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

using States = QMap<QString, QString>;

class tst_KUploadCloudFilesDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void summaryOfAnUpload_data();
    void summaryOfAnUpload();
    void summaryNamesWhatWasNotStored_data();
    void summaryNamesWhatWasNotStored();
    void endIsCountedOnce();
    void closeIsRefusedWhileUploading_data();
    void closeIsRefusedWhileUploading();
    void closesOnceEnded();
    void continueBackupAsksOnceAndCloses();
    void dragStartsOnlyInTheTitleBand_data();
    void dragStartsOnlyInTheTitleBand();
    void continueLinkFollowsThePointer();
    void roamingCardSwitchesRoamingOn();
    void opensOverItsPage();
    void deletedWhileShownAndActive_data();
    void deletedWhileShownAndActive();

private:
    KUploadCloudFilesDialog* open(const QStringList& files);

    std::unique_ptr<CloudFixture> fixture;
    std::unique_ptr<QWidget> page;
    QPointer<KUploadCloudFilesDialog> dialog;
};

void tst_KUploadCloudFilesDialog::initTestCase_data()
{
    addReplyModeRows();
}

void tst_KUploadCloudFilesDialog::init()
{
    useReplyModeOfRow();
    fixture.reset(new CloudFixture);
    page.reset(new QWidget);
    page->resize(900, 600);
    page->show();
}

void tst_KUploadCloudFilesDialog::cleanup()
{
    delete dialog.data();
    page.reset();
    fixture.reset();
}

KUploadCloudFilesDialog* tst_KUploadCloudFilesDialog::open(const QStringList& files)
{
    dialog = new KUploadCloudFilesDialog(page.get());
    dialog->show();
    emit dialog->beginUploadFiles(CloudFixture::request(files));
    return dialog;
}

void tst_KUploadCloudFilesDialog::summaryOfAnUpload_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<States>("states");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("complete");
    QTest::newRow("all stored") << QStringList{"/a", "/b"} << States{{"/a", "ok"}, {"/b", "ok"}}
                                << "100%" << 2 << true;
    QTest::newRow("one of two") << QStringList{"/a", "/b"} << States{{"/a", "ok"}, {"/b", "error/x"}}
                                << "50%" << 1 << false;
    QTest::newRow("none of three") << QStringList{"/a", "/b", "/c"} << States{} << "0%" << 0 << false;
    QTest::newRow("two of three: the share cut, not rounded")
        << QStringList{"/a", "/b", "/c"} << States{{"/a", "ok"}, {"/b", "ok"}, {"/c", "error/x"}} << "66%" << 2
        << false;
    QTest::newRow("a file chosen twice, stored")
        << QStringList{"/a", "/a", "/b"} << States{{"/a", "ok"}, {"/b", "ok"}} << "100%" << 2 << true;
    QTest::newRow("a file chosen twice, not stored")
        << QStringList{"/a", "/b", "/a"} << States{{"/a", "error/x"}, {"/b", "ok"}} << "50%" << 1 << false;
}

void tst_KUploadCloudFilesDialog::summaryOfAnUpload()
{
    QFETCH(QStringList, files);
    QFETCH(States, states);
    QFETCH(QString, percent);
    QFETCH(int, stored);
    QFETCH(bool, complete);
    open(files);
    QCOMPARE(dialog->currentView(), 0);
    QVERIFY(!dialog->isFinished());
    QVERIFY(fixture->poll(dialog->uploadingView(), states));
    QCOMPARE(dialog->currentView(), 1);
    QVERIFY(dialog->isFinished());
    KUploadFinishedWidget* summary = dialog->finishedView();
    QCOMPARE(summary->percentText(), percent);
    QVERIFY(summary->countText().contains(QStringLiteral(">%1Copies</span>Files").arg(stored)));
    if (complete) {
        QCOMPARE(summary->headingText(), QStringLiteral("The backup is complete,The document is secured"));
    } else {
        const int chosen = QSet<QString>(files.cbegin(), files.cend()).size();
        QCOMPARE(summary->headingText(), QStringLiteral("The backup has ended, %1 of %2 files were not stored")
                                             .arg(chosen - stored)
                                             .arg(chosen));
    }
    QCOMPARE(CloudFixture::storedCount(), stored);
    const auto events = CloudFixture::events("uploadfile");
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().value("status"), QStringLiteral("finished"));
    QCOMPARE(events.first().value("position"), QStringLiteral("backup_finished"));
}

void tst_KUploadCloudFilesDialog::summaryNamesWhatWasNotStored_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<States>("states");
    QTest::addColumn<bool>("cancel"); // after the reply
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QStringList>("named"); // "name (reason)" in request order

    QTest::newRow("all stored") << QStringList{"/d/a.docx", "/d/b.docx"}
                                << States{{"/d/a.docx", "ok"}, {"/d/b.docx", "ok"}} << false
                                << "uploadfilefinish" << QStringList{};
    QTest::newRow("one failed") << QStringList{"/d/a.docx", "/d/b.docx"}
                                << States{{"/d/a.docx", "ok"}, {"/d/b.docx", "error/not_found"}} << false
                                << "uploadfilepartial" << QStringList{"b.docx (file not found)"};
    QTest::newRow("not named in the reply")
        << QStringList{"/d/a.docx", "/e/c.xlsx"} << States{{"/d/a.docx", "error/x"}} << false
        << "uploadfilepartial"
        << QStringList{"a.docx (upload failed)", "c.xlsx (no answer from the cloud)"};
    QTest::newRow("unsendable name") << QStringList{"/d/a.docx", "/d/x|y.docx"}
                                     << States{{"/d/a.docx", "ok"}} << false << "uploadfilepartial"
                                     << QStringList{"x|y.docx (its name holds \"|\")"};
    QTest::newRow("cancelled after one") << QStringList{"/d/a.docx", "/d/b.docx", "/d/c.docx"}
                                         << States{{"/d/a.docx", "ok"}, {"/d/b.docx", "uploading/40"},
                                                   {"/d/c.docx", "queue/1"}}
                                         << true << "uploadfilecancel"
                                         << QStringList{"b.docx (cancelled)", "c.docx (cancelled)"};
    QTest::newRow("each failure with its own reason")
        << QStringList{"/d/1.docx", "/d/2.docx", "/d/3.docx", "/d/4.docx", "/d/5.docx", "/d/6.docx",
                       "/d/7.docx", "/d/8.docx", "/d/9.docx", "/d/10.docx", "/d/11.docx", "/d/12.docx"}
        << States{{"/d/1.docx", "error/credentials"}, {"/d/2.docx", "error/forbidden"},
                  {"/d/3.docx", "error/quota"}, {"/d/4.docx", "error/too_large"},
                  {"/d/5.docx", "error/timeout"}, {"/d/6.docx", "error/connection"},
                  {"/d/7.docx", "error/server"}, {"/d/8.docx", "error/folder"},
                  {"/d/9.docx", "error/size"}, {"/d/10.docx", "error/tls"},
                  {"/d/11.docx", "error/http_418"}, {"/d/12.docx", "error/write"}}
        << false << "uploadfilepartial"
        << QStringList{"1.docx (sign-in refused by the cloud)", "2.docx (cloud drive cannot be written)",
                       "3.docx (cloud drive is full)", "4.docx (too large for the cloud drive)",
                       "5.docx (the cloud did not answer in time)", "6.docx (connection to the cloud lost)",
                       "7.docx (error on the cloud's side)", "8.docx (cloud folder missing)",
                       "9.docx (the cloud kept an incomplete copy)", "10.docx (the cloud's certificate is not trusted)",
                       "11.docx (upload failed)", "12.docx (cloud drive cannot be written)"};
    QTest::newRow("five failed, the line cut")
        << QStringList{"/d/1.docx", "/d/2.docx", "/d/3.docx", "/d/4.docx", "/d/5.docx"} << States{}
        << false << "uploadfilepartial"
        << QStringList{"1.docx (no answer from the cloud)", "2.docx (no answer from the cloud)",
                       "3.docx (no answer from the cloud)", "4.docx (no answer from the cloud)",
                       "5.docx (no answer from the cloud)"};
}

void tst_KUploadCloudFilesDialog::summaryNamesWhatWasNotStored()
{
    QFETCH(QStringList, files);
    QFETCH(States, states);
    QFETCH(bool, cancel);
    QFETCH(QString, picture);
    QFETCH(QStringList, named);
    open(files);
    QVERIFY(fixture->poll(dialog->uploadingView(), states));
    if (cancel) {
        auto answer = ModalAnswer::answerTips(2);
        QMetaObject::invokeMethod(dialog->uploadingView(), "onCancelUpload");
        QVERIFY(answer->answered());
    }
    QCOMPARE(dialog->currentView(), 1);
    KUploadFinishedWidget* summary = dialog->finishedView();

    auto* shown = summary->findChild<QLabel*>(QStringLiteral("finishedPicture"));
    QVERIFY(shown);
    const QPixmap picturePixmap = shown->pixmap(Qt::ReturnByValue);
    QVERIFY(!picturePixmap.isNull());
    // The picture at the test's scale, scaled as the summary scales it.
    const QPixmap expected = QPixmap(iconPath(picture))
                                 .scaled(picturePixmap.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QCOMPARE(picturePixmap.toImage(), expected.toImage());

    auto* failures = summary->findChild<QLabel*>(QStringLiteral("finishedFailures"));
    QVERIFY(failures);
    QCOMPARE(failures->isVisibleTo(summary), !named.isEmpty());
    if (named.isEmpty())
        return;
    QCOMPARE(summary->failedToolTip(), QStringLiteral("Not stored:\n") + named.join(QLatin1Char('\n')));
    // Shown on one line, cut at the end when long.
    const QString line = QStringLiteral("Not stored: ") + named.join(QStringLiteral(", "));
    QString shownText = summary->failedText();
    if (shownText.endsWith(QChar(0x2026))) {
        shownText.chop(1);
        QVERIFY2(shownText.size() > 20, qPrintable(shownText));
    }
    QVERIFY2(line.startsWith(shownText), qPrintable(shownText));
}

void tst_KUploadCloudFilesDialog::endIsCountedOnce()
{
    {
        KPluginsSettings settings;
        settings.setValue(QStringLiteral("savrix/cloudbackupfilecount"), 5);
    }
    open({"/a", "/b"});
    fixture->cloud->setHoldReplies(true);
    fixture->cloud->setResponse("getBatchUploadFileListState", true, {{"/a", "ok"}, {"/b", "ok"}});
    KUploadingWidget* view = dialog->uploadingView();
    QSignalSpy ends(view, &KUploadingWidget::uploadFinished);
    // However many ticks pass, one poll is on its way; its answer ends the upload once.
    for (int tick = 0; tick < 3; ++tick)
        QMetaObject::invokeMethod(view, "onUpdateUploadFilesStatus");
    QCOMPARE(fixture->cloud->heldReplyCount(), 1);
    fixture->cloud->releaseAllReplies();
    QTRY_COMPARE(ends.count(), 1);
    QMetaObject::invokeMethod(view, "onUpdateUploadFilesStatus");
    fixture->cloud->releaseAllReplies();
    QVERIFY(repliesArrived(fixture->cloud->replyPolicy()));
    QCOMPARE(ends.count(), 1);
    QCOMPARE(CloudFixture::storedCount(), 7);
}

void tst_KUploadCloudFilesDialog::closeIsRefusedWhileUploading_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "button";
    QTest::newRow("Alt+F4 / close()") << "close";
    QTest::newRow("window manager") << "event";
    QTest::newRow("Esc") << "escape";
}

void tst_KUploadCloudFilesDialog::closeIsRefusedWhileUploading()
{
    QFETCH(QString, how);
    open({"/a"});
    auto answer = ModalAnswer::answerTips(2);
    if (how == QLatin1String("button")) {
        dialog->findChild<SavrixIconButton*>(QStringLiteral("uploadDialogClose"))->click();
    } else if (how == QLatin1String("close")) {
        QVERIFY(!dialog->close());
    } else if (how == QLatin1String("event")) {
        QCloseEvent event;
        QApplication::sendEvent(dialog, &event);
        QVERIFY(!event.isAccepted());
    } else {
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
    QVERIFY(answer->answered());
    QCOMPARE(answer->seenTitle(), QStringLiteral("Close infomation"));
    QCOMPARE(answer->seenText(), QStringLiteral("can not close the windows when backing-up,please cancel backup first."));
    // Nothing closes it later either.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->uploadingView()->isUploading());
}

void tst_KUploadCloudFilesDialog::closesOnceEnded()
{
    open({"/a"});
    QVERIFY(fixture->poll(dialog->uploadingView(), {{"/a", "ok"}}));
    dialog->findChild<SavrixIconButton*>(QStringLiteral("uploadDialogClose"))->click();
    QTRY_VERIFY(!dialog);
}

void tst_KUploadCloudFilesDialog::continueBackupAsksOnceAndCloses()
{
    open({"/a"});
    QVERIFY(fixture->poll(dialog->uploadingView(), {{"/a", "ok"}}));
    QSignalSpy continues(dialog.data(), &KUploadCloudFilesDialog::continueBackup);
    QLabel* link = dialog->finishedView()->continueLabel();
    QTRY_VERIFY(link->isVisible()); // widgets built on a first show appear a moment later
    emit link->linkActivated(QStringLiteral("continue backup"));
    emit link->linkActivated(QStringLiteral("continue backup"));
    QCOMPARE(continues.count(), 1);
    QVERIFY(!dialog->isVisible());
    // Closed: a request that still reaches it starts nothing.
    fixture->cloud->clearCalls();
    emit dialog->beginUploadFiles(CloudFixture::request({"/b"}));
    QCOMPARE(fixture->cloud->callCount("batchUploadFileListToPath"), 0);
    QTRY_VERIFY(!dialog);
}

void tst_KUploadCloudFilesDialog::dragStartsOnlyInTheTitleBand_data()
{
    // From the dialog's right edge (x < 0) or its left edge, in base pixels.
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<bool>("moves");
    QTest::newRow("title") << QPoint(100, 20) << true;
    QTest::newRow("close button corner") << QPoint(-20, 20) << false;
    QTest::newRow("below the band") << QPoint(100, 60) << false;
}

void tst_KUploadCloudFilesDialog::dragStartsOnlyInTheTitleBand()
{
    QFETCH(QPoint, press);
    QFETCH(bool, moves);
    open({"/a"});
    press = QPoint(press.x() < 0 ? dialog->width() + scaledPx(press.x()) : scaledPx(press.x()), scaledPx(press.y()));
    const QPoint before = dialog->pos();
    QTest::mousePress(dialog, Qt::LeftButton, Qt::NoModifier, press);
    QMouseEvent move(QEvent::MouseMove, press + QPoint(40, 30), dialog->mapToGlobal(press + QPoint(40, 30)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog, &move);
    QTest::mouseRelease(dialog, Qt::LeftButton, Qt::NoModifier, press + QPoint(40, 30));
    QCOMPARE(dialog->pos() != before, moves);
    if (moves)
        QCOMPARE(dialog->pos(), before + QPoint(40, 30));
}

void tst_KUploadCloudFilesDialog::continueLinkFollowsThePointer()
{
    open({"/a"});
    QVERIFY(fixture->poll(dialog->uploadingView(), {{"/a", "ok"}}));
    QLabel* link = dialog->finishedView()->continueLabel();
    QVERIFY(link->text().contains(QLatin1String("#333333")));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(link, &enter);
    QVERIFY(link->text().contains(QLatin1String("#7CABF2")));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    QVERIFY(link->text().contains(QLatin1String("#333333")));
}

void tst_KUploadCloudFilesDialog::roamingCardSwitchesRoamingOn()
{
    fixture->cloud->setResponse("getRoamingMode", true, {{"roamingmode", "manual"}});
    open({"/a"});
    QSignalSpy roaming(dialog.data(), &KUploadCloudFilesDialog::AutoRoamingStateChanged);
    QVERIFY(fixture->poll(dialog->uploadingView(), {{"/a", "ok"}}));
    SavrixTextButtonEx* card = dialog->finishedView()->roamingButton();
    QTRY_COMPARE(fixture->cloud->callCount("getRoamingMode"), 1);
    QVERIFY(repliesArrived(fixture->cloud->replyPolicy()));
    QCOMPARE(card->currentState(), 0);
    fixture->cloud->setResponse("getRoamingMode", true, {{"roamingmode", "auto"}});
    QMetaObject::invokeMethod(dialog->finishedView(), "onAutoRoamingOpen");
    const auto changes = fixture->cloud->callsOf("changeRoamingMode");
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().args, QStringList{"auto"});
    QTRY_COMPARE(card->currentState(), 1);
    QCOMPARE(roaming.count(), 1);
    const auto events = CloudFixture::events("switch");
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().value("position"), QStringLiteral("backup_upload_finished"));

    // Signed out: the sign-in prompt, nothing switched.
    fixture->cloud->setSignedIn(false);
    fixture->cloud->clearCalls();
    QMetaObject::invokeMethod(dialog->finishedView(), "onAutoRoamingOpen");
    QCOMPARE(fixture->cloud->loginPrompts(), 1);
    QCOMPARE(fixture->cloud->callCount("changeRoamingMode"), 0);
}

// Over the page that opened it, clear of the column beside the page: centred on the whole
// window, it covered the edge of the blue navigation column.
void tst_KUploadCloudFilesDialog::opensOverItsPage()
{
    QWidget window;
    window.resize(900, 600);
    auto* view = new QWidget(&window);
    view->setGeometry(180, 40, 714, 478);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    dialog = new KUploadCloudFilesDialog(view);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    const QRect over(view->mapToGlobal(QPoint(0, 0)), view->size());
    QVERIFY2(over.contains(dialog->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 in %3,%4").arg(dialog->x()).arg(dialog->y()).arg(over.x()).arg(over.y())));
    QVERIFY(qAbs(dialog->geometry().center().x() - over.center().x()) <= 1);
    QVERIFY(qAbs(dialog->geometry().center().y() - over.center().y()) <= 1);
    delete dialog.data();
}

void tst_KUploadCloudFilesDialog::deletedWhileShownAndActive_data()
{
    QTest::addColumn<bool>("ended");
    QTest::newRow("uploading") << false;
    QTest::newRow("summary") << true;
}

void tst_KUploadCloudFilesDialog::deletedWhileShownAndActive()
{
    QFETCH(bool, ended);
    // As when its owner goes (the suite quitting) while the dialog is on screen, over a
    // window styled as the add-on's is.
    page->setStyleSheet(QStringLiteral("QLabel{color:#333333;}"));
    open({"/a"});
    if (ended)
        QVERIFY(fixture->poll(dialog->uploadingView(), {{"/a", "ok"}}));
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    delete dialog.data();
    QVERIFY(!dialog);
    QApplication::processEvents();
    QVERIFY(page->isVisible());
}

SAVRIX_TEST_MAIN(tst_KUploadCloudFilesDialog)
#include "tst_kuploadcloudfilesdialog.moc"
