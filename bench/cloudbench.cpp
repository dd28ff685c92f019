// savrix-bench-cloud NAME...: the cloud upload benchmarks that need a QApplication.

#include "benchmark.h"
#include "stallwatch.h"
#include "widgetbench.h"

#include "cloudbackup/kuploadcloudfilesdialog.h"
#include "cloudbackup/kuploadingwidget.h"
#include "cloudbackup/kuploadstate.h"
#include "host/kcoreapplication.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/standin/klocalcloudservice.h"
#include "host/standin/kscriptedcloudservice.h"
#include "host/standin/kwebdavcloudservice.h"
#include "tests/host/webdavserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr int kUploadFiles = 1000;
constexpr qint64 kUploadSize = 64 * 1024;
constexpr int kPollFiles = 10000;

QStringList writeFiles(const QString& folder, int count, qint64 size)
{
    QDir().mkpath(folder);
    QByteArray content(int(size), 'x');
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/document %2.docx").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return {};
        content[i % content.size()] = char('a' + i % 26); // not all alike
        files.append(path);
    }
    return files;
}

VECUPLOADCLOUDFILEINFO request(const QStringList& files)
{
    UploadCloudFileInfo record;
    record.path = QStringLiteral("Backup Center/2026-12-23");
    record.fileList = files;
    return {record};
}

struct DialogUpload
{
    qint64 storedNs = -1;  // when the service had stored every file, seen on a tick
    qint64 summaryNs = -1; // when the dialog ended the upload
    bool summaryShown = false;
    double stallMs = 0;
    double stallEndMs = 0;
};

// The files through the upload dialog of a page, with cloud as the host's service, under
// the stall watch; stored() says when the service has stored them all.
DialogUpload uploadThroughDialog(KCloudServiceInterface* cloud, const QStringList& files,
                                 const std::function<bool()>& stored, int timeoutMs)
{
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), cloud);
    QWidget page;
    page.resize(900, 600);
    page.show();
    auto* dialog = new KUploadCloudFilesDialog(&page);
    dialog->show();
    // Its first paint is not the upload's: the stall watch starts once it has settled.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    DialogUpload run;
    StallWatch watch(2);
    QEventLoop loop;
    QObject::connect(watch.ticks(), &QTimer::timeout, &loop, [&] {
        if (run.storedNs < 0 && stored())
            run.storedNs = watch.elapsedNs();
    });
    auto ended = std::make_shared<qint64>(-1);
    QEventLoop* quitting = &loop;
    const StallWatch* since = &watch;
    QObject::connect(dialog->uploadingView(), &KUploadingWidget::uploadFinished, &loop, [ended, since, quitting] {
        *ended = since->elapsedNs();
        QTimer::singleShot(0, quitting, &QEventLoop::quit);
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    watch.start();
    emit dialog->beginUploadFiles(request(files));
    loop.exec();
    watch.stop();
    run.summaryNs = *ended;
    run.summaryShown = dialog->currentView() == 1;
    run.stallMs = watch.longestMs();
    run.stallEndMs = watch.longestEndMs();
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    return run;
}

int upload1000()
{
    QTemporaryDir dir;
    const QStringList files = writeFiles(dir.filePath(QStringLiteral("docs")), kUploadFiles, kUploadSize);
    if (files.size() != kUploadFiles) {
        std::printf("upload_1000: cannot write the files\n");
        return 1;
    }

    // Floor: the same files copied one by one into a folder of the same disk.
    const QString copies = dir.filePath(QStringLiteral("copies"));
    QDir().mkpath(copies);
    const double floor = bench::elapsedMs([&] {
        for (const QString& file : files)
            QFile::copy(file, copies + QLatin1Char('/') + QFileInfo(file).fileName());
    });

    // A second, lower floor: each file read and written whole, without QFile::copy's
    // temporary file and permission copy.
    const QString plain = dir.filePath(QStringLiteral("plain"));
    QDir().mkpath(plain);
    const double rawFloor = bench::elapsedMs([&] {
        for (const QString& file : files) {
            QFile in(file);
            QFile out(plain + QLatin1Char('/') + QFileInfo(file).fileName());
            if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
                out.write(in.readAll());
        }
    });

    // The floor of the same work made safe from a power cut, as a stored upload is: each
    // file written whole and flushed, then its name flushed with its folder.
    double flushedFloor = -1;
#ifdef Q_OS_UNIX
    const QString flushed = dir.filePath(QStringLiteral("flushed"));
    QDir().mkpath(flushed);
    const int folder = ::open(QFile::encodeName(flushed).constData(), O_RDONLY | O_DIRECTORY);
    flushedFloor = bench::elapsedMs([&] {
        for (const QString& file : files) {
            QFile in(file);
            QFile out(flushed + QLatin1Char('/') + QFileInfo(file).fileName());
            if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly) && out.write(in.readAll()) >= 0
                && out.flush())
                ::fsync(out.handle());
            out.close();
            ::fsync(folder);
        }
    });
    ::close(folder);
#endif

    KLocalCloudService cloud;
    cloud.signIn(QStringLiteral("bench"));
    const DialogUpload run = uploadThroughDialog(&cloud, files, [&cloud] { return !cloud.isUploading(); }, 60000);
    const qint64 stored = run.storedNs;
    const qint64 summary = run.summaryNs;

    const QString drive = cloud.driveDir() + QStringLiteral("/Backup Center/2026-12-23");
    const int arrived = QDir(drive).entryList(QDir::Files).size();
    if (summary < 0 || stored < 0 || arrived != kUploadFiles || !run.summaryShown) {
        std::printf("upload_1000: %d of %d files stored, summary %s\n", arrived, kUploadFiles,
                    summary < 0 ? "not shown" : "shown");
        return 1;
    }
    bench::reportRatio("upload_1000", double(stored) / 1e6, floor);
    bench::reportRatio("upload_1000_vs_plain_write", double(stored) / 1e6, rawFloor);
    if (flushedFloor >= 0)
        bench::reportRatio("upload_1000_vs_flushed_write", double(stored) / 1e6, flushedFloor);
    std::printf("upload_1000_summary: %.0f ms after the last file was stored (at most 1000)\n",
                double(summary - stored) / 1e6);
    std::printf("upload_1000_stall: longest GUI stall %.0f ms (at most 100), ending at %.0f ms\n",
                run.stallMs, run.stallEndMs);
    std::fflush(stdout);
    return 0;
}

// Runs rclone with arguments; its standard output, or null when it failed.
QByteArray runRclone(const QStringList& arguments)
{
    QProcess rclone;
    rclone.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    rclone.start(QStringLiteral("rclone"), arguments + QStringList{QStringLiteral("--config"), QStringLiteral("/dev/null")});
    if (!rclone.waitForFinished(300000) || rclone.exitStatus() != QProcess::NormalExit || rclone.exitCode() != 0)
        return QByteArray();
    const QByteArray out = rclone.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

// The same 1,000 files through the upload dialog to a WebDAV server on this machine, against
// rclone's own copy of them to the same server.
int upload1000WebDav()
{
    QTemporaryDir dir;
    const QStringList files = writeFiles(dir.filePath(QStringLiteral("docs")), kUploadFiles, kUploadSize);
    webdavtest::RcloneServer server(QStringLiteral("bench"), QStringLiteral("bench-pass"));
    if (files.size() != kUploadFiles || !server.start()) {
        std::printf("upload_1000_webdav: failed (files or rclone serve webdav)\n");
        return 1;
    }
    const QByteArray obscured = runRclone({QStringLiteral("obscure"), server.password()}).trimmed();
    const double floor = bench::elapsedMs([&] {
        runRclone({QStringLiteral("copy"), dir.filePath(QStringLiteral("docs")), QStringLiteral(":webdav:floor"),
                   QStringLiteral("--webdav-url"), server.url().toString(), QStringLiteral("--webdav-user"),
                   server.user(), QStringLiteral("--webdav-pass"), QString::fromLatin1(obscured)});
    });
    const int copied = QDir(server.root() + QStringLiteral("/floor")).entryList(QDir::Files).size();
    if (copied != kUploadFiles) {
        std::printf("upload_1000_webdav: rclone copy stored %d of %d files\n", copied, kUploadFiles);
        return 1;
    }

    const QString password = dir.filePath(QStringLiteral("password"));
    QFile secret(password);
    if (!secret.open(QIODevice::WriteOnly) || secret.write(server.password().toUtf8()) <= 0)
        return 1;
    secret.close();
    KWebDavCloudService cloud(KWebDavAccount(server.url(), server.user(), password));
    cloud.signIn(QStringLiteral("bench"));
    const DialogUpload run = uploadThroughDialog(&cloud, files, [&cloud] { return !cloud.isBusy(); }, 120000);

    const QDir drive(server.root() + QStringLiteral("/Backup Center/2026-12-23"));
    const QFileInfoList arrived = drive.entryInfoList(QDir::Files);
    const bool whole = std::all_of(arrived.cbegin(), arrived.cend(),
                                   [](const QFileInfo& file) { return file.size() == kUploadSize; });
    if (run.summaryNs < 0 || run.storedNs < 0 || arrived.size() != kUploadFiles || !whole || !run.summaryShown) {
        std::printf("upload_1000_webdav: %d of %d files stored, summary %s\n", int(arrived.size()), kUploadFiles,
                    run.summaryNs < 0 ? "not shown" : "shown");
        return 1;
    }
    bench::reportRatio("upload_1000_webdav", double(run.storedNs) / 1e6, floor,
                       QStringLiteral(" (floor: rclone copy of the same files to the same server)"));
    std::printf("upload_1000_webdav_stall: longest GUI stall %.0f ms (at most 50), ending at %.0f ms\n",
                run.stallMs, run.stallEndMs);
    std::fflush(stdout);
    return 0;
}

int uploadPoll10k()
{
    KScriptedCloudService cloud;
    cloud.setSignedIn(true);
    cloud.setAnswerUnscripted(false);
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), &cloud);

    QStringList files;
    KRpcResponse reply;
    for (int i = 0; i < kPollFiles; ++i) {
        const QString path = QStringLiteral("/home/user/Documents/projects/report %1.docx").arg(i);
        files.append(path);
        // One file stays queued so that the upload goes on.
        const QString state = i == 0 ? QStringLiteral("queue/1")
            : i % 3 == 0 ? QStringLiteral("ok")
            : i % 3 == 1 ? QStringLiteral("uploading/%1").arg(i % 100)
                         : QStringLiteral("error/write");
        reply.insert(path, state);
    }

    // Floor: the same answer read by key, as the host's answer offers it, into a hash of
    // states.
    const double floor = bench::bestMs(5, [&] {
        QHash<QString, KUploadFileState> states;
        states.reserve(kPollFiles);
        for (const QString& path : qAsConst(files))
            states.insert(path, parseUploadState(reply.value(path), 0));
        if (states.size() != kPollFiles)
            std::printf("upload_poll_10k: floor lost states\n");
    });

    KUploadingWidget view;
    double ours = 1e12;
    for (int run = 0; run < 5; ++run) {
        view.onBeginUploadFiles(request(files));
        QMetaObject::invokeMethod(&view, "onUpdateUploadFilesStatus");
        // Unscripted, the poll stays unanswered: the answer is handed over here, timed.
        const QList<KScriptedCloudService::Call> polls = cloud.callsOf(QStringLiteral("getBatchUploadFileListState"));
        const QString task = polls.last().taskId;
        ours = std::min(ours, bench::elapsedMs([&] {
            QMetaObject::invokeMethod(&view, "onGetUploadFileStatus", Qt::DirectConnection, Q_ARG(bool, true),
                                      Q_ARG(QString, task), Q_ARG(KRpcResponse, reply));
        }));
        if (view.isPollOutstanding() || !view.isUploading()) {
            std::printf("upload_poll_10k: the answer was not taken\n");
            return 1;
        }
    }
    bench::reportRatio("upload_poll_10k", ours, floor);
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    qRegisterMetaType<KRpcResponse>("KRpcResponse");
    return bench::runHelper(argc, argv,
                            {{"upload_1000", upload1000},
                             {"upload_1000_webdav", upload1000WebDav},
                             {"upload_poll_10k", uploadPoll10k}});
}
