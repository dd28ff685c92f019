#include "cloudfixture.h"

#include "cloudbackup/kuploadstate.h"
#include "cloudbackup/kuploadingwidget.h"
#include "tests/common/modalhelper.h"
#include "tests/common/replymodes.h"

#include <QSignalSpy>
#include <QAccessible>
#include <QtTest>

Q_DECLARE_METATYPE(KUploadFileState)

using States = QMap<QString, QString>;

class tst_KUploadingWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void parseUploadState_data();
    void parseUploadState();
    void oneFileFollowsItsStates_data();
    void oneFileFollowsItsStates();
    void storedFileStaysStored_data();
    void storedFileStaysStored();
    void threeFilesShowTheirShare();
    void progressIsTheShareOfBytes_data();
    void progressIsTheShareOfBytes();
    void fileChosenTwiceIsOneFile_data();
    void fileChosenTwiceIsOneFile();
    void unmentionedFileFailsAndMayComeBack();
    void allFailedEndsWithNoneStored();
    void recordsWithoutFilesEndAtOnce();
    void separatorInANameFailsAtOnce();
    void cancelAfterOneOfThreeStopsTheOthers();
    void cancelDeclinedChangesNothing();
    void lateReplyAfterCancelIsDropped();
    void endDuringTheCancelQuestion();
    void replyOfAnEarlierRunIsDropped();
    void onePollAtATime();
    void olderPollAnswerNeverFollowsANewer();
    void failedReplyIsIgnored();

private:
    KUploadingWidget* start(const QStringList& files);

    std::unique_ptr<CloudFixture> fixture;
    std::unique_ptr<KUploadingWidget> view;
    std::unique_ptr<QSignalSpy> finished;
};

void tst_KUploadingWidget::init()
{
    fixture.reset(new CloudFixture);
    view.reset(new KUploadingWidget);
    finished.reset(new QSignalSpy(view.get(), &KUploadingWidget::uploadFinished));
}

void tst_KUploadingWidget::cleanup()
{
    finished.reset();
    view.reset();
    fixture.reset();
}

KUploadingWidget* tst_KUploadingWidget::start(const QStringList& files)
{
    view->show();
    view->onBeginUploadFiles(CloudFixture::request(files));
    return view.get();
}

void tst_KUploadingWidget::parseUploadState_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("progress");
    QTest::newRow("queue/") << "queue/" << 40 << int(UploadActive) << 0;
    QTest::newRow("queue/7") << "queue/7" << 0 << int(UploadActive) << 0;
    QTest::newRow("uploading/37") << "uploading/37" << 0 << int(UploadActive) << 37;
    QTest::newRow("uploading/100") << "uploading/100" << 0 << int(UploadActive) << 100;
    QTest::newRow("uploading/-5") << "uploading/-5" << 20 << int(UploadActive) << 0;
    QTest::newRow("uploading/250") << "uploading/250" << 0 << int(UploadActive) << 100;
    QTest::newRow("uploading/letters") << "uploading/abc" << 30 << int(UploadActive) << 0;
    QTest::newRow("uploading/ empty") << "uploading/" << 30 << int(UploadActive) << 0;
    QTest::newRow("ok") << "ok" << 10 << int(UploadDone) << 100;
    QTest::newRow("OK is no ok") << "OK" << 10 << int(UploadFailed) << 10;
    QTest::newRow("Uploading/ is no upload") << "Uploading/50" << 10 << int(UploadFailed) << 10;
    QTest::newRow("missing") << "" << 55 << int(UploadFailed) << 55;
    QTest::newRow("error") << "error/not_found" << 0 << int(UploadFailed) << 0;
}

void tst_KUploadingWidget::parseUploadState()
{
    QFETCH(QString, status);
    QFETCH(int, last);
    QFETCH(int, state);
    QFETCH(int, progress);
    const KUploadFileState parsed = ::parseUploadState(status, last);
    QCOMPARE(parsed.state, state);
    QCOMPARE(parsed.progress, progress);
}

void tst_KUploadingWidget::oneFileFollowsItsStates_data()
{
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QList<int>>("percents");
    QTest::addColumn<bool>("ends");
    QTest::newRow("queue/ shows 0") << QStringList{"queue/1"} << QList<int>{0} << false;
    QTest::newRow("uploading/37 shows 37") << QStringList{"uploading/37"} << QList<int>{37} << false;
    QTest::newRow("uploading/100 shows 99") << QStringList{"uploading/100"} << QList<int>{99} << false;
    QTest::newRow("uploading/-5 shows 0") << QStringList{"uploading/-5"} << QList<int>{0} << false;
    QTest::newRow("queue, upload, ok")
        << QStringList{"queue/2", "uploading/60", "ok"} << QList<int>{0, 60, 100} << true;
    QTest::newRow("ok stays ok") << QStringList{"ok", "queue/1"} << QList<int>{100} << true;
}

void tst_KUploadingWidget::oneFileFollowsItsStates()
{
    QFETCH(QStringList, statuses);
    QFETCH(QList<int>, percents);
    QFETCH(bool, ends);
    start({"/docs/a.docx"});
    for (int i = 0; i < percents.size(); ++i) {
        QVERIFY(fixture->poll(view.get(), {{"/docs/a.docx", statuses.at(i)}}));
        QCOMPARE(view->percent(), percents.at(i));
    }
    QCOMPARE(view->isUploading(), !ends);
    if (ends) {
        QCOMPARE(finished->count(), 1);
        QCOMPARE(finished->first(), (QList<QVariant>{1, 1}));
        // Ended: no more polls, and a late tick sends nothing.
        QMetaObject::invokeMethod(view.get(), "onUpdateUploadFilesStatus");
        QCOMPARE(fixture->cloud->callCount("getBatchUploadFileListState"), percents.size());
    }
}

void tst_KUploadingWidget::storedFileStaysStored_data()
{
    QTest::addColumn<QString>("later");
    QTest::addRow("queued again") << "queue/1";
    QTest::addRow("uploading again") << "uploading/10";
    QTest::addRow("failed later") << "error/x";
    QTest::addRow("no longer mentioned") << QString();
}

// A file the host has stored stays stored, whatever a later reply says of it.
void tst_KUploadingWidget::storedFileStaysStored()
{
    QFETCH(QString, later);
    start({"/a", "/b"});
    QVERIFY(fixture->poll(view.get(), {{"/a", "ok"}, {"/b", "uploading/50"}}));
    QCOMPARE(view->percent(), 75);
    States states{{"/b", "uploading/50"}};
    if (!later.isNull())
        states.insert("/a", later);
    QVERIFY(fixture->poll(view.get(), states));
    QCOMPARE(view->percent(), 75);
    QCOMPARE(view->pendingFiles(), QStringList{"/b"});
    QVERIFY(fixture->poll(view.get(), {{"/b", "ok"}}));
    QCOMPARE(finished->count(), 1);
    QCOMPARE(finished->first(), (QList<QVariant>{2, 2}));
}

void tst_KUploadingWidget::threeFilesShowTheirShare()
{
    start({"/a", "/b", "/c"});
    const auto batch = fixture->cloud->callsOf("batchUploadFileListToPath");
    QCOMPARE(batch.size(), 1);
    QCOMPARE(batch.first().args,
             (QStringList{"/a|/b|/c", "Backup Center/2026-12-23", "false", "saveascloud_bkcenter"}));
    QVERIFY(fixture->poll(view.get(), {{"/a", "ok"}, {"/b", "error/x"}, {"/c", "uploading/50"}}));
    QCOMPARE(view->percent(), 83);
    // A screen reader reads the same share off the progress bar.
    QAccessibleInterface* bar =
        QAccessible::queryAccessibleInterface(view->findChild<QWidget*>("uploadProgressBar"));
    QVERIFY(bar);
    QCOMPARE(bar->role(), QAccessible::ProgressBar);
    QVERIFY(!bar->text(QAccessible::Name).isEmpty());
    QVERIFY(bar->valueInterface());
    QCOMPARE(bar->valueInterface()->currentValue().toDouble(), 83.0);
    QCOMPARE(bar->valueInterface()->maximumValue().toDouble(), 100.0);
    // Read only: a screen reader offers no way to change it.
    QVERIFY(!bar->actionInterface() || bar->actionInterface()->actionNames().isEmpty());
    QVERIFY(view->isUploading());
    QCOMPARE(finished->count(), 0);
    QCOMPARE(fixture->cloud->callsOf("getBatchUploadFileListState").first().args, QStringList{"/a|/b|/c"});
    QVERIFY(fixture->poll(view.get(), {{"/a", "ok"}, {"/b", "error/x"}, {"/c", "ok"}}));
    QCOMPARE(view->percent(), 100);
    QCOMPARE(finished->count(), 1);
    QCOMPARE(finished->first(), (QList<QVariant>{2, 3}));
}

void tst_KUploadingWidget::progressIsTheShareOfBytes_data()
{
    QTest::addColumn<QList<qint64>>("sizes");  // of the files f0, f1, ...
    QTest::addColumn<QList<int>>("chosen");    // the files of the request, in order
    QTest::addColumn<QStringList>("statuses"); // of f0, f1, ...
    QTest::addColumn<int>("percent");
    const qint64 mb = 1000 * 1000;
    QTest::addRow("5 MB stored, 200 MB at 2%%")
        << QList<qint64>{5 * mb, 200 * mb} << QList<int>{0, 1} << QStringList{"ok", "uploading/2"} << 4;
    QTest::addRow("200 MB stored, 5 MB at 2%%")
        << QList<qint64>{200 * mb, 5 * mb} << QList<int>{0, 1} << QStringList{"ok", "uploading/2"} << 97;
    QTest::addRow("equal sizes: the mean")
        << QList<qint64>{1000, 1000} << QList<int>{0, 1} << QStringList{"ok", "uploading/50"} << 75;
    QTest::addRow("a failed file counts as finished")
        << QList<qint64>{1000, 3000} << QList<int>{0, 1} << QStringList{"error/x", "uploading/50"} << 62;
    QTest::addRow("an empty file weighs nothing")
        << QList<qint64>{0, 1000} << QList<int>{0, 1} << QStringList{"queue/1", "uploading/50"} << 50;
    QTest::addRow("only empty files: each its share")
        << QList<qint64>{0, 0} << QList<int>{0, 1} << QStringList{"ok", "uploading/50"} << 75;
    QTest::addRow("a file chosen twice weighs once")
        << QList<qint64>{1000, 3000} << QList<int>{0, 0, 1} << QStringList{"uploading/50", "ok"} << 87;
    QTest::addRow("all but a byte: still under 100")
        << QList<qint64>{1, 1000 * mb} << QList<int>{0, 1} << QStringList{"ok", "uploading/100"} << 99;
}

// What the dialog shows is the share of the bytes sent, not the mean of the files' shares.
void tst_KUploadingWidget::progressIsTheShareOfBytes()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(QList<int>, chosen);
    QFETCH(QStringList, statuses);
    QFETCH(int, percent);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList paths;
    States states;
    for (int i = 0; i < sizes.size(); ++i) {
        paths.append(dir.filePath(QStringLiteral("f%1.docx").arg(i)));
        QFile file(paths.last());
        // Sparse: the size is what counts, not the disk it takes.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(sizes.at(i)));
        states.insert(paths.last(), statuses.at(i));
    }
    QStringList files;
    for (int index : chosen)
        files.append(paths.at(index));
    start(files);
    QVERIFY(fixture->poll(view.get(), states));
    QCOMPARE(view->percent(), percent);
    QVERIFY(view->isUploading());
}

void tst_KUploadingWidget::fileChosenTwiceIsOneFile_data()
{
    QTest::addColumn<QString>("second");     // the state of /b in the reply
    QTest::addColumn<bool>("cancel");        // after the reply
    QTest::addColumn<QList<QVariant>>("end"); // stored, chosen
    QTest::addRow("both stored") << "ok" << false << QList<QVariant>{2, 2};
    QTest::addRow("the other failed") << "error/x" << false << QList<QVariant>{1, 2};
    QTest::addRow("cancelled while it uploads") << "ok" << true << QList<QVariant>{1, 2};
}

// The host knows one state per path and stores a path once: so many files are counted.
void tst_KUploadingWidget::fileChosenTwiceIsOneFile()
{
    QFETCH(QString, second);
    QFETCH(bool, cancel);
    QFETCH(QList<QVariant>, end);
    start({"/a", "/b", "/a"});
    QCOMPARE(fixture->cloud->callsOf("batchUploadFileListToPath").first().args.first(), QStringLiteral("/a|/b|/a"));
    if (cancel) {
        QVERIFY(fixture->poll(view.get(), {{"/a", "uploading/50"}, {"/b", second}}));
        QCOMPARE(view->percent(), 75);
        auto answer = ModalAnswer::answerTips(2);
        QMetaObject::invokeMethod(view.get(), "onCancelUpload");
        QVERIFY(answer->answered());
        QCOMPARE(fixture->cloud->callsOf("cancelBatchUploadFileToPath").first().args, QStringList{"/a"});
    } else {
        QVERIFY(fixture->poll(view.get(), {{"/a", "ok"}, {"/b", second}}));
    }
    QCOMPARE(fixture->cloud->callsOf("getBatchUploadFileListState").first().args, QStringList{"/a|/b"});
    QCOMPARE(finished->count(), 1);
    QCOMPARE(finished->first(), end);
    QCOMPARE(view->failedFiles().size(), end.at(1).toInt() - end.at(0).toInt());
}

void tst_KUploadingWidget::unmentionedFileFailsAndMayComeBack()
{
    start({"/a", "/b"});
    QVERIFY(fixture->poll(view.get(), {{"/a", "uploading/40"}}));
    QCOMPARE(view->pendingFiles(), QStringList{"/a"}); // /b failed
    QCOMPARE(view->percent(), 70);
    QVERIFY(fixture->poll(view.get(), {{"/a", "uploading/40"}, {"/b", "uploading/10"}}));
    QCOMPARE(view->pendingFiles(), (QStringList{"/a", "/b"})); // active again, pending again
    QCOMPARE(view->percent(), 25);
}

void tst_KUploadingWidget::allFailedEndsWithNoneStored()
{
    start({"/a", "/b", "/c"});
    QVERIFY(fixture->poll(view.get(), {{"/a", "error/1"}, {"/b", "error/2"}}));
    QCOMPARE(finished->count(), 1);
    QCOMPARE(finished->first(), (QList<QVariant>{0, 3}));
    QVERIFY(!view->isUploading());
}

void tst_KUploadingWidget::recordsWithoutFilesEndAtOnce()
{
    view->show();
    VECUPLOADCLOUDFILEINFO records = CloudFixture::request({});
    records += CloudFixture::request({}, "Other");
    view->onBeginUploadFiles(records);
    QCOMPARE(finished->count(), 1);
    QCOMPARE(finished->first(), (QList<QVariant>{0, 0}));
    QVERIFY(!view->isUploading());
    QCOMPARE(fixture->cloud->calls().size(), 0);

    view->onBeginUploadFiles(VECUPLOADCLOUDFILEINFO());
    QCOMPARE(finished->count(), 2);
    QCOMPARE(finished->last(), (QList<QVariant>{0, 0}));
}

void tst_KUploadingWidget::separatorInANameFailsAtOnce()
{
    start({"/odd|name.docx", "/plain.docx"});
    QCOMPARE(fixture->cloud->callsOf("batchUploadFileListToPath").first().args.first(), QStringLiteral("/plain.docx"));
    QVERIFY(fixture->poll(view.get(), {{"/plain.docx", "ok"}, {"/odd|name.docx", "ok"}}));
    QCOMPARE(fixture->cloud->callsOf("getBatchUploadFileListState").first().args, QStringList{"/plain.docx"});
    QCOMPARE(finished->count(), 1);
    QCOMPARE(finished->first(), (QList<QVariant>{1, 2}));

    // Nothing left to send: the upload ends at once.
    finished->clear();
    fixture->cloud->clearCalls();
    view->onBeginUploadFiles(CloudFixture::request({"/a|b"}));
    QCOMPARE(finished->count(), 1);
    QCOMPARE(finished->first(), (QList<QVariant>{0, 1}));
    QCOMPARE(fixture->cloud->calls().size(), 0);
}

void tst_KUploadingWidget::cancelAfterOneOfThreeStopsTheOthers()
{
    start({"/a", "/b", "/c"});
    QVERIFY(fixture->poll(view.get(), {{"/a", "ok"}, {"/b", "uploading/30"}, {"/c", "queue/1"}}));
    auto answer = ModalAnswer::answerTips(2);
    QMetaObject::invokeMethod(view.get(), "onCancelUpload");
    QVERIFY(answer->answered());
    QCOMPARE(answer->seenText(), QStringLiteral("Are you currently backing up and confirming termination?"));
    const auto cancels = fixture->cloud->callsOf("cancelBatchUploadFileToPath");
    QCOMPARE(cancels.size(), 1);
    QCOMPARE(cancels.first().args, QStringList{"/b|/c"});
    QCOMPARE(finished->count(), 1);
    QCOMPARE(finished->first(), (QList<QVariant>{1, 3}));
    const auto events = CloudFixture::events("uploadfile");
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().value("status"), QStringLiteral("cancel"));
    QCOMPARE(events.first().value("position"), QStringLiteral("upload_file_progress"));
    QVERIFY(!view->isUploading());
}

void tst_KUploadingWidget::cancelDeclinedChangesNothing()
{
    start({"/a", "/b"});
    QVERIFY(fixture->poll(view.get(), {{"/a", "uploading/30"}, {"/b", "queue/1"}}));
    for (int role : {3, 0}) { // "Cancel", then the close button
        auto answer = ModalAnswer::answerTips(role);
        QMetaObject::invokeMethod(view.get(), "onCancelUpload");
        QVERIFY(answer->answered());
    }
    QCOMPARE(fixture->cloud->callCount("cancelBatchUploadFileToPath"), 0);
    QCOMPARE(finished->count(), 0);
    QVERIFY(view->isUploading());
    QVERIFY(fixture->poll(view.get(), {{"/a", "ok"}, {"/b", "ok"}}));
    QCOMPARE(finished->count(), 1);
}

void tst_KUploadingWidget::lateReplyAfterCancelIsDropped()
{
    start({"/a"});
    fixture->cloud->setHoldReplies(true);
    fixture->cloud->setResponse("getBatchUploadFileListState", true, {{"/a", "ok"}});
    QMetaObject::invokeMethod(view.get(), "onUpdateUploadFilesStatus");
    QCOMPARE(fixture->cloud->heldReplyCount(), 1);
    auto answer = ModalAnswer::answerTips(2);
    QMetaObject::invokeMethod(view.get(), "onCancelUpload");
    QCOMPARE(finished->count(), 1);
    QCOMPARE(finished->first(), (QList<QVariant>{0, 1}));
    fixture->cloud->releaseAllReplies();
    QVERIFY(repliesArrived(fixture->cloud->replyPolicy()));
    QCOMPARE(finished->count(), 1);
    QCOMPARE(view->percent(), 0);
}

void tst_KUploadingWidget::endDuringTheCancelQuestion()
{
    start({"/a", "/b"});
    fixture->cloud->setHoldReplies(true);
    fixture->cloud->setResponse("getBatchUploadFileListState", true, {{"/a", "ok"}, {"/b", "ok"}});
    QMetaObject::invokeMethod(view.get(), "onUpdateUploadFilesStatus");
    QCOMPARE(fixture->cloud->heldReplyCount(), 1);
    // While the question is open the answer comes and ends the upload; then "Confirm".
    bool released = false;
    auto answer = ModalAnswer::answerWith([&](QWidget* modal) {
        auto* tips = qobject_cast<KTipsDialog*>(modal);
        if (!tips)
            return false;
        if (!released) {
            released = fixture->cloud->releaseReply(0);
            return false;
        }
        if (finished->isEmpty())
            return false;
        const QList<QWidget*> confirm = tips->buttonsOfRole(2);
        qobject_cast<QAbstractButton*>(confirm.first())->click();
        return true;
    });
    QMetaObject::invokeMethod(view.get(), "onCancelUpload");
    QVERIFY(answer->answered());
    QCOMPARE(finished->count(), 1);
    QCOMPARE(finished->first(), (QList<QVariant>{2, 2}));
    QCOMPARE(fixture->cloud->callCount("cancelBatchUploadFileToPath"), 0);
    QVERIFY(CloudFixture::events("uploadfile").isEmpty());
}

void tst_KUploadingWidget::replyOfAnEarlierRunIsDropped()
{
    start({"/a"});
    fixture->cloud->setHoldReplies(true);
    fixture->cloud->setResponse("getBatchUploadFileListState", true, {{"/a", "ok"}, {"/b", "ok"}});
    QMetaObject::invokeMethod(view.get(), "onUpdateUploadFilesStatus");
    view->onBeginUploadFiles(CloudFixture::request({"/b"}));
    fixture->cloud->releaseAllReplies();
    QVERIFY(repliesArrived(fixture->cloud->replyPolicy()));
    QCOMPARE(finished->count(), 0);
    QVERIFY(view->isUploading());
    // The new run polls at once, with its own files.
    QMetaObject::invokeMethod(view.get(), "onUpdateUploadFilesStatus");
    QCOMPARE(fixture->cloud->callsOf("getBatchUploadFileListState").last().args, QStringList{"/b"});
    fixture->cloud->releaseAllReplies();
    QTRY_COMPARE(finished->count(), 1);
    QCOMPARE(finished->first(), (QList<QVariant>{1, 1}));
}

void tst_KUploadingWidget::onePollAtATime()
{
    start({"/a"});
    fixture->cloud->setHoldReplies(true);
    fixture->cloud->setResponses("getBatchUploadFileListState",
                                 {{true, {{"/a", "uploading/20"}}}, {true, {{"/a", "uploading/40"}}}});
    for (int tick = 1; tick < KUploadingWidget::kPollPatience; ++tick)
        QMetaObject::invokeMethod(view.get(), "onUpdateUploadFilesStatus");
    QCOMPARE(fixture->cloud->callCount("getBatchUploadFileListState"), 1);
    // Unanswered for long: asked again, and the slow host's first answer still counts.
    QMetaObject::invokeMethod(view.get(), "onUpdateUploadFilesStatus");
    QMetaObject::invokeMethod(view.get(), "onUpdateUploadFilesStatus");
    QCOMPARE(fixture->cloud->callCount("getBatchUploadFileListState"), 2);
    // The new poll starts its own patience: the next tick waits for it.
    QMetaObject::invokeMethod(view.get(), "onUpdateUploadFilesStatus");
    QCOMPARE(fixture->cloud->callCount("getBatchUploadFileListState"), 2);
    QVERIFY(fixture->cloud->releaseReply(0));
    QTRY_COMPARE(view->percent(), 20);
    QVERIFY(view->isPollOutstanding());
    fixture->cloud->releaseAllReplies();
    QTRY_COMPARE(view->percent(), 40);
    QVERIFY(!view->isPollOutstanding());
}

// The newer poll's answer comes first: the older one, coming after, is not read.
void tst_KUploadingWidget::olderPollAnswerNeverFollowsANewer()
{
    start({"/a"});
    fixture->cloud->setHoldReplies(true);
    fixture->cloud->setResponses("getBatchUploadFileListState",
                                 {{true, {{"/a", "uploading/20"}}}, {true, {{"/a", "uploading/40"}}}});
    for (int tick = 0; tick <= KUploadingWidget::kPollPatience; ++tick)
        QMetaObject::invokeMethod(view.get(), "onUpdateUploadFilesStatus");
    QCOMPARE(fixture->cloud->callCount("getBatchUploadFileListState"), 2);
    QVERIFY(fixture->cloud->releaseReply(1));
    QTRY_COMPARE(view->percent(), 40);
    QVERIFY(fixture->cloud->releaseReply(0));
    QVERIFY(repliesArrived(fixture->cloud->replyPolicy()));
    QCOMPARE(view->percent(), 40);
}

void tst_KUploadingWidget::failedReplyIsIgnored()
{
    start({"/a"});
    QVERIFY(fixture->poll(view.get(), {{"/a", "uploading/50"}}));
    QVERIFY(fixture->poll(view.get(), {{"/a", "error/x"}}, false));
    QCOMPARE(view->percent(), 50);
    QVERIFY(view->isUploading());
    QCOMPARE(view->pendingFiles(), QStringList{"/a"});
}

SAVRIX_TEST_MAIN(tst_KUploadingWidget)
#include "tst_kuploadingwidget.moc"
