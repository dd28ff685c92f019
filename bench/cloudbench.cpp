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
#include "host/standin/kprofile.h"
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
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr int kUploadFiles = 1000;
constexpr qint64 kUploadSize = 64 * 1024;
constexpr int kPollFiles = 10000;

// Gives the paths in order, or an empty list as soon as one write fails, so callers compare the
// size with count. size must be above 0, as it is the divisor below.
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
        // Changes the buffer for the next file: document 0 is all x, document 1 begins with a,
        // document 2 with ab.
        content[i % content.size()] = char('a' + i % 26); // not all alike
        files.append(path);
    }
    return files;
}

VECUPLOADCLOUDFILEINFO request(const QStringList& files, const QString& folder = QStringLiteral("Backup Center/2026-12-23"))
{
    UploadCloudFileInfo record;
    record.path = folder;
    record.fileList = files;
    return {record};
}

// Times count from the start of the stall watch; -1 means that the moment was never seen, which
// the callers treat as failure.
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
                                 const std::function<bool()>& stored, int timeoutMs,
                                 const QString& folder = QStringLiteral("Backup Center/2026-12-23"))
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
    emit dialog->beginUploadFiles(request(files, folder));
    loop.exec();
    watch.stop();
    run.summaryNs = *ended;
    run.summaryShown = dialog->currentView() == 1;
    run.stallMs = watch.longestMs();
    run.stallEndMs = watch.longestEndMs();
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    return run;
}

// The drive's flushes (fsync, fdatasync), counted as they happen: the floor of an upload
// flushes as often as the drive did, so that it does the same work whether or not the
// drive makes each file safe from a power cut before it reports it stored.
#ifdef Q_OS_LINUX
std::atomic<long> g_flushes{0};
#endif

// Copies each file into folder the plain way: copy_file_range of its bytes into a new file
// of the same name, then flushesPerFile flushes, the file first and then the folder.
double plainCopyMs(const QStringList& files, const QString& folder, int flushesPerFile)
{
    QDir().mkpath(folder);
    std::vector<std::pair<QByteArray, QByteArray>> paths;
    for (const QString& file : files)
        paths.emplace_back(QFile::encodeName(file),
                           QFile::encodeName(folder + QLatin1Char('/') + QFileInfo(file).fileName()));
    const QByteArray folderPath = QFile::encodeName(folder);
    return bench::elapsedMs([&] {
#ifdef Q_OS_LINUX
        const int dir = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const auto& [from, to] : paths) {
            const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
            const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            struct stat st {};
            if (in >= 0 && out >= 0 && ::fstat(in, &st) == 0) {
                off_t left = st.st_size;
                while (left > 0) {
                    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
                    if (n <= 0)
                        break;
                    left -= n;
                }
            }
            if (out >= 0 && flushesPerFile >= 1)
                ::fsync(out);
            if (dir >= 0 && flushesPerFile >= 2)
                ::fsync(dir);
            if (in >= 0)
                ::close(in);
            if (out >= 0)
                ::close(out);
        }
        if (dir >= 0)
            ::close(dir);
#else
        for (const auto& [from, to] : paths)
            QFile::copy(QFile::decodeName(from), QFile::decodeName(to));
#endif
    });
}

// Each file read and written whole, without a flush.
double plainWriteMs(const QStringList& files, const QString& folder)
{
    QDir().mkpath(folder);
    return bench::elapsedMs([&] {
        for (const QString& file : files) {
            QFile in(file);
            QFile out(folder + QLatin1Char('/') + QFileInfo(file).fileName());
            if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
                out.write(in.readAll());
        }
    });
}

struct LocalUploads
{
    bench::Comparison againstCopy;  // copy_file_range with the drive's flushes
    bench::Comparison againstWrite; // read and write, no flush
    double flushesPerFile = 0;
    bool ok = true;
};

// runs uploads of count files through the dialog into the stand-in's drive, both kept in a
// profile under root, against plain copies of the same files into a folder under root.
LocalUploads localUploads(const char* name, int count, const QString& root, int runs)
{
    LocalUploads result;
    const QStringList files = writeFiles(root + QStringLiteral("/docs"), count, kUploadSize);
    if (files.size() != count) {
        std::printf("%s: cannot write the files\n", name);
        result.ok = false;
        return result;
    }
    const QString profileBefore = orbalis::profileDirOverride();
    for (int run = 0; run < runs && result.ok; ++run) {
        const QString profile = root + QStringLiteral("/profile-%1").arg(run);
        orbalis::setProfileDir(profile);
#ifdef Q_OS_LINUX
        g_flushes = 0;
#endif
        double oursMs = 0;
        {
            KLocalCloudService cloud;
            cloud.signIn(QStringLiteral("bench"));
#ifdef Q_OS_LINUX
            g_flushes = 0; // the sign-in's own store is no upload's
#endif
            const DialogUpload upload =
                uploadThroughDialog(&cloud, files, [&cloud] { return !cloud.isUploading(); }, 120000);
            const QString drive = cloud.driveDir() + QStringLiteral("/Backup Center/2026-12-23");
            const int arrived = QDir(drive).entryList(QDir::Files).size();
            if (upload.summaryNs < 0 || upload.storedNs < 0 || arrived != count || !upload.summaryShown) {
                std::printf("%s: %d of %d files stored, summary %s\n", name, arrived, count,
                            upload.summaryNs < 0 ? "not shown" : "shown");
                result.ok = false;
            }
            oursMs = double(upload.storedNs) / 1e6;
        }
#ifdef Q_OS_LINUX
        result.flushesPerFile = double(g_flushes) / count;
#endif
        QDir(profile).removeRecursively();
        orbalis::setProfileDir(profileBefore);

        const int flushes = result.flushesPerFile >= 1.5 ? 2 : result.flushesPerFile >= 0.5 ? 1 : 0;
        const QString copies = root + QStringLiteral("/copies");
        result.againstCopy.add(oursMs, plainCopyMs(files, copies, flushes));
        QDir(copies).removeRecursively();
        const QString written = root + QStringLiteral("/written");
        result.againstWrite.add(oursMs, plainWriteMs(files, written));
        QDir(written).removeRecursively();
    }
    QDir(root + QStringLiteral("/docs")).removeRecursively();
    return result;
}

QString copyFloorText(const LocalUploads& uploads)
{
    return QStringLiteral(" (floor: copy_file_range of the same files with %1 flush(es) a file, as"
                          " the drive made %2)")
        .arg(uploads.flushesPerFile >= 1.5 ? 2 : uploads.flushesPerFile >= 0.5 ? 1 : 0)
        .arg(uploads.flushesPerFile, 0, 'f', 1);
}

// 1,000 files on the disk of the temporary folder, and the GUI thread meanwhile.
int upload1000()
{
    QTemporaryDir dir;
    const LocalUploads uploads = localUploads("upload_1000", kUploadFiles, dir.path(), 3);
    if (!uploads.ok)
        return 1;
    bench::reportRatio("upload_1000", uploads.againstCopy, copyFloorText(uploads));
    bench::reportRatio("upload_1000_vs_plain_write", uploads.againstWrite,
                       QStringLiteral(" (floor: each file read and written whole, no flush)"));

    // The dialog's end and the GUI thread's longest stall, on one more upload.
    const QStringList files = writeFiles(dir.filePath(QStringLiteral("docs")), kUploadFiles, kUploadSize);
    KLocalCloudService cloud;
    cloud.signIn(QStringLiteral("bench"));
    const DialogUpload run = uploadThroughDialog(&cloud, files, [&cloud] { return !cloud.isUploading(); }, 60000);
    if (run.summaryNs < 0 || run.storedNs < 0)
        return 1;
    bench::reportValue("upload_1000_summary", bench::Samples(double(run.summaryNs - run.storedNs) / 1e6), "ms",
                       QStringLiteral(" after the last file was stored (at most 1000)"));
    bench::reportValue("upload_1000_stall", bench::Samples(run.stallMs), "ms",
                       QStringLiteral(" longest GUI stall (at most 100), ending at %1 ms").arg(run.stallEndMs, 0, 'f', 0));
    return 0;
}

// 5,000 files against 1,000, both on a memory file system, where the disk does not hide
// what the upload itself costs.
int upload5000()
{
    const QString memory = QStringLiteral("/dev/shm");
    if (!QFileInfo(memory).isDir() || !QFileInfo(memory).isWritable()) {
        std::printf("upload_5000: skipped (no memory file system at /dev/shm)\n");
        return 0;
    }
    QTemporaryDir dir(memory + QStringLiteral("/savrix-bench-XXXXXX"));
    const LocalUploads small = localUploads("upload_5000", kUploadFiles, dir.filePath(QStringLiteral("1000")), 3);
    const LocalUploads big = localUploads("upload_5000", 5 * kUploadFiles, dir.filePath(QStringLiteral("5000")), 3);
    if (!small.ok || !big.ok)
        return 1;
    bench::reportRatio("upload_5000", big.againstCopy, copyFloorText(big) + QStringLiteral(" on tmpfs"));
    bench::Comparison growth;
    for (int i = 0; i < big.againstCopy.ratio.size() && i < small.againstCopy.ratio.size(); ++i)
        growth.add(big.againstCopy.ratio.all()[size_t(i)], small.againstCopy.ratio.all()[size_t(i)]);
    bench::reportRatio("upload_5000_vs_1000", growth,
                       QStringLiteral(" (ratio to the copy; floor: the same for 1,000 files; 1,000 files: ours %1 ms,"
                                      " copy %2 ms)")
                           .arg(small.againstCopy.ours.median(), 0, 'f', 1)
                           .arg(small.againstCopy.floor.median(), 0, 'f', 1),
                       "");
    return 0;
}

// The WebDAV figures: ours and every floor run several times, in turn.
constexpr int kWebDavRuns = 3;

// The server both sides upload to: nginx with its WebDAV modules where Debian's packages are
// here (it answers faster than any client asks), else rclone serve webdav.
class BenchServer
{
public:
    BenchServer()
    {
        if (webdavtest::DebianServer::missing(webdavtest::DebianServer::Nginx).isEmpty()) {
            m_nginx = std::make_unique<webdavtest::DebianServer>(webdavtest::DebianServer::Nginx, false,
                                                                 QStringLiteral("bench"), QStringLiteral("bench pass"));
            m_ok = m_nginx->start();
        } else {
            m_rclone = std::make_unique<webdavtest::RcloneServer>(QStringLiteral("bench"), QStringLiteral("bench pass"));
            m_ok = m_rclone->start();
        }
    }
    bool ok() const { return m_ok; }
    QString name() const { return m_nginx ? QStringLiteral("nginx") : QStringLiteral("rclone serve webdav"); }
    QUrl url() const { return m_nginx ? m_nginx->url() : m_rclone->url(); }
    QString root() const { return m_nginx ? m_nginx->root() : m_rclone->root(); }
    QString user() const { return QStringLiteral("bench"); }
    QString password() const { return QStringLiteral("bench pass"); }

private:
    std::unique_ptr<webdavtest::DebianServer> m_nginx;
    std::unique_ptr<webdavtest::RcloneServer> m_rclone;
    bool m_ok = false;
};

// curl with the password in a netrc file of the run, never on its command line.
class CurlFloor
{
public:
    CurlFloor(const QString& dir, const BenchServer& server) : m_dir(dir), m_server(server)
    {
        m_netrc = dir + QStringLiteral("/netrc");
        QFile netrc(m_netrc);
        if (netrc.open(QIODevice::WriteOnly))
            netrc.write("machine 127.0.0.1 login " + server.user().toUtf8() + " password \"" + server.password().toUtf8()
                        + "\"\n");
    }

    QUrl folder(const QString& name) const
    {
        return QUrl(m_server.url().toString() + QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('/'));
    }
    bool run(const QStringList& arguments) const
    {
        QProcess curl;
        curl.setStandardOutputFile(QProcess::nullDevice());
        curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-sS"), QStringLiteral("--no-progress-meter"), QStringLiteral("--fail"),
                                                       QStringLiteral("--netrc-file"), m_netrc,
                                                       QStringLiteral("-H"), QStringLiteral("Expect:")}
                                               + arguments);
        return curl.waitForFinished(600000) && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
    }
    bool makeFolder(const QString& name) const
    {
        return run({QStringLiteral("-X"), QStringLiteral("MKCOL"), folder(name).toString(QUrl::FullyEncoded)});
    }
    QString target(const QString& folderName, const QString& file) const
    {
        return folder(folderName).toString(QUrl::FullyEncoded)
            + QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(file).fileName()));
    }
    // One curl for all files, 6 transfers at a time on connections it keeps.
    bool batched(const QStringList& files, const QString& folderName) const
    {
        const QString config = m_dir + QStringLiteral("/batch-%1.cfg").arg(folderName);
        QFile list(config);
        if (!list.open(QIODevice::WriteOnly))
            return false;
        for (const QString& file : files)
            list.write("upload-file = \"" + file.toUtf8() + "\"\nurl = \"" + target(folderName, file).toUtf8() + "\"\n");
        list.close();
        return run({QStringLiteral("--parallel"), QStringLiteral("--parallel-max"), QStringLiteral("6"),
                    QStringLiteral("-K"), config});
    }
    // A curl per file, one after the other.
    bool perFile(const QStringList& files, const QString& folderName) const
    {
        for (const QString& file : files) {
            if (!run({QStringLiteral("-T"), file, target(folderName, file)}))
                return false;
        }
        return true;
    }

private:
    QString m_dir;
    const BenchServer& m_server;
    QString m_netrc;
};

int storedCount(const BenchServer& server, const QString& folder, qint64 size)
{
    const QFileInfoList files = QDir(server.root() + QLatin1Char('/') + folder).entryInfoList(QDir::Files | QDir::Hidden);
    return int(std::count_if(files.cbegin(), files.cend(), [size](const QFileInfo& file) { return file.size() == size; }));
}

struct WebDavFigure
{
    bench::Comparison batched; // ours against one curl for all files
    bench::Comparison perFile; // ours against a curl per file
    bench::Samples stallMs;
    bool ok = false;
};

// count files of size bytes through the upload dialog onto the server, against curl's.
WebDavFigure measureWebDav(const char* name, const QTemporaryDir& dir, const BenchServer& server, int count,
                           qint64 size, bool withPerFile)
{
    WebDavFigure figure;
    const QString docs = dir.filePath(QStringLiteral("docs-%1").arg(count));
    const QStringList files = writeFiles(docs, count, size);
    if (files.size() != count) {
        std::printf("%s: cannot write the files\n", name);
        return figure;
    }
    const CurlFloor curl(dir.path(), server);
    const QString password = dir.filePath(QStringLiteral("password"));
    QFile secret(password);
    if (!secret.open(QIODevice::WriteOnly) || secret.write(server.password().toUtf8()) <= 0)
        return figure;
    secret.close();
    for (int run = 0; run < kWebDavRuns; ++run) {
        const QString batchFolder = QStringLiteral("batched-%1-%2").arg(count).arg(run);
        if (!curl.makeFolder(batchFolder))
            return figure;
        const double batchedMs = bench::elapsedMs([&] { figure.ok = curl.batched(files, batchFolder); });
        if (!figure.ok || storedCount(server, batchFolder, size) != count) {
            std::printf("%s: batched curl stored %d of %d files\n", name, storedCount(server, batchFolder, size), count);
            return WebDavFigure();
        }
        double perFileMs = 0;
        if (withPerFile) {
            const QString oneFolder = QStringLiteral("perfile-%1-%2").arg(count).arg(run);
            if (!curl.makeFolder(oneFolder))
                return WebDavFigure();
            perFileMs = bench::elapsedMs([&] { figure.ok = curl.perFile(files, oneFolder); });
            if (!figure.ok || storedCount(server, oneFolder, size) != count) {
                std::printf("%s: curl per file failed\n", name);
                return WebDavFigure();
            }
        }
        const QString folder = QStringLiteral("Backup Center/ours-%1-%2").arg(count).arg(run);
        KWebDavCloudService cloud(KWebDavAccount(server.url(), server.user(), password));
        cloud.signIn(QStringLiteral("bench"));
        const DialogUpload upload = uploadThroughDialog(&cloud, files, [&cloud] { return !cloud.isBusy(); },
                                                        600000, folder);
        const int arrived = storedCount(server, folder, size);
        const int listed = int(QDir(server.root() + QLatin1Char('/') + folder).entryList(QDir::Files | QDir::Hidden).size());
        if (upload.summaryNs < 0 || upload.storedNs < 0 || arrived != count || listed != count || !upload.summaryShown) {
            std::printf("%s: %d of %d files stored (%d names), summary %s\n", name, arrived, count, listed,
                        upload.summaryNs < 0 ? "not shown" : "shown");
            return WebDavFigure();
        }
        const double oursMs = double(upload.storedNs) / 1e6;
        figure.batched.add(oursMs, batchedMs);
        if (withPerFile)
            figure.perFile.add(oursMs, perFileMs);
        figure.stallMs.add(upload.stallMs);
    }
    figure.ok = true;
    return figure;
}

void reportWebDav(const char* name, const bench::Comparison& comparison, const QString& floorName,
                  const BenchServer& server)
{
    bench::reportRatio(name, comparison, QStringLiteral(" (floor: %1 to the same %2)").arg(floorName, server.name()));
}

void reportStall(const char* name, const bench::Samples& stallMs)
{
    bench::reportValue(name, stallMs, "ms", QStringLiteral(" (longest GUI stall of a run; at most 50)"));
}

// 1,000 files of 64 KiB through the upload dialog onto a WebDAV server of this machine,
// against curl's upload of the same files to the same server: one curl keeping its
// connections, 6 transfers at a time, and a curl per file.
int upload1000WebDav()
{
    QTemporaryDir dir;
    BenchServer server;
    if (!server.ok()) {
        std::printf("upload_1000_webdav: failed (the WebDAV server did not start)\n");
        return 1;
    }
    const WebDavFigure figure = measureWebDav("upload_1000_webdav", dir, server, kUploadFiles, kUploadSize, true);
    if (!figure.ok)
        return 1;
    reportWebDav("upload_1000_webdav", figure.batched, QStringLiteral("one curl, 6 at a time on kept connections"),
                 server);
    reportWebDav("upload_1000_webdav_vs_curl_per_file", figure.perFile, QStringLiteral("a curl per file"), server);
    reportStall("upload_1000_webdav_stall", figure.stallMs);
    std::fflush(stdout);
    return 0;
}

// The same at 5,000 files: the cost per file must not grow with the number of files, so its
// ratio stays within 1.3 times that of 1,000 files, measured here in the same run.
int upload5000WebDav()
{
    QTemporaryDir dir;
    BenchServer server;
    if (!server.ok()) {
        std::printf("upload_5000_webdav: failed (the WebDAV server did not start)\n");
        return 1;
    }
    const WebDavFigure thousand = measureWebDav("upload_5000_webdav", dir, server, kUploadFiles, kUploadSize, false);
    const WebDavFigure fiveThousand = measureWebDav("upload_5000_webdav", dir, server, 5 * kUploadFiles, kUploadSize, false);
    if (!thousand.ok || !fiveThousand.ok)
        return 1;
    reportWebDav("upload_5000_webdav", fiveThousand.batched, QStringLiteral("one curl, 6 at a time on kept connections"),
                 server);
    bench::Comparison growth;
    const std::vector<double>& big = fiveThousand.batched.ratio.all();
    const std::vector<double>& small = thousand.batched.ratio.all();
    for (size_t i = 0; i < big.size() && i < small.size(); ++i)
        growth.add(big[i], small[i]);
    bench::reportRatio("upload_5000_webdav_vs_1000", growth,
                       QStringLiteral(" (ratio to batched curl; floor: the same for 1,000 files; at most 1.3)"), "");
    bench::Samples stall = fiveThousand.stallMs;
    for (double value : thousand.stallMs.all())
        stall.add(value);
    reportStall("upload_5000_webdav_stall", stall);
    std::fflush(stdout);
    return 0;
}

// One file of 200 MB through the upload dialog, against `curl -T` of it to the same server.
int upload200MbWebDav()
{
    QTemporaryDir dir;
    BenchServer server;
    if (!server.ok()) {
        std::printf("upload_200mb_webdav: failed (the WebDAV server did not start)\n");
        return 1;
    }
    constexpr qint64 size = 200 * 1000 * 1000;
    const WebDavFigure figure = measureWebDav("upload_200mb_webdav", dir, server, 1, size, true);
    if (!figure.ok)
        return 1;
    reportWebDav("upload_200mb_webdav", figure.perFile, QStringLiteral("curl -T"), server);
    reportStall("upload_200mb_webdav_stall", figure.stallMs);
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
    auto floor = [&] {
        return bench::elapsedMs([&] {
            QHash<QString, KUploadFileState> states;
            states.reserve(kPollFiles);
            for (const QString& path : qAsConst(files))
                states.insert(path, parseUploadState(reply.value(path), 0));
            if (states.size() != kPollFiles)
                std::printf("upload_poll_10k: floor lost states\n");
        });
    };

    KUploadingWidget view;
    bool taken = true;
    auto ours = [&] {
        view.onBeginUploadFiles(request(files));
        QMetaObject::invokeMethod(&view, "onUpdateUploadFilesStatus");
        // Unscripted, the poll stays unanswered: the answer is handed over here, timed.
        const QList<KScriptedCloudService::Call> polls = cloud.callsOf(QStringLiteral("getBatchUploadFileListState"));
        const QString task = polls.last().taskId;
        const double ms = bench::elapsedMs([&] {
            QMetaObject::invokeMethod(&view, "onGetUploadFileStatus", Qt::DirectConnection, Q_ARG(bool, true),
                                      Q_ARG(QString, task), Q_ARG(KRpcResponse, reply));
        });
        taken = taken && !view.isPollOutstanding() && view.isUploading();
        return ms;
    };
    const bench::Comparison runs = bench::compare(bench::kDefaultRuns, ours, floor);
    if (!taken) {
        std::printf("upload_poll_10k: the answer was not taken\n");
        return 1;
    }
    bench::reportRatio("upload_poll_10k", runs);
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    return 0;
}

} // namespace

#ifdef Q_OS_LINUX
// Every flush of this process goes through here first (the executable's own definitions
// come before the C library's for the libraries it loads too).
extern "C" Q_DECL_EXPORT int fsync(int fd)
{
    static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    ++g_flushes;
    return next(fd);
}

extern "C" Q_DECL_EXPORT int fdatasync(int fd)
{
    static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
    ++g_flushes;
    return next(fd);
}
#endif

int main(int argc, char* argv[])
{
    qRegisterMetaType<KRpcResponse>("KRpcResponse");
    return bench::runHelper(argc, argv,
                            {{"upload_1000", upload1000},
                             {"upload_5000", upload5000},
                             {"upload_1000_webdav", upload1000WebDav},
                             {"upload_5000_webdav", upload5000WebDav},
                             {"upload_200mb_webdav", upload200MbWebDav},
                             {"upload_poll_10k", uploadPoll10k}});
}
