// The preview readers: the card's text of a large document, the damage check of many
// backups, and the event loop while the check runs, each against the plainest way of the
// same work measured in the same run.

#include "benchmark.h"
#include "stallwatch.h"

#include "docmaker/kdocumentmaker.h"
#include "preview/kpreviewreader.h"
#include "preview/kpreviewservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QXmlStreamReader>

#include <atomic>
#include <memory>
#include <vector>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

bool haveUnzip()
{
    if (!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        return true;
    std::printf("preview: unzip is not installed, its floors cannot be measured\n");
    return false;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Paragraphs of words drawn from a vocabulary: text that compresses as prose does.
QStringList prose(int paragraphs, quint32 seed)
{
    static const char* const words[] = {"the", "report", "quarter", "revenue", "grew", "costs",
                                        "team", "plan", "north", "south", "market", "budget",
                                        "review", "draft", "figures", "supplier", "training"};
    QRandomGenerator random(seed);
    QStringList list;
    for (int p = 0; p < paragraphs; ++p) {
        QStringList line;
        const int n = 8 + int(random.bounded(30));
        for (int w = 0; w < n; ++w)
            line.append(QString::fromLatin1(words[random.bounded(17)]) + QString::number(random.bounded(100)));
        list.append(line.join(QLatin1Char(' ')));
    }
    return list;
}

// The plain XML pass of the floor: every element and text read, nothing kept.
qint64 plainXmlPass(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    qint64 chars = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::Characters)
            chars += reader.text().size();
    }
    return chars;
}

} // namespace

SAVRIX_BENCHMARK(preview_docx_5mb)
{
    if (!haveUnzip())
        return;
    // Paragraphs until the file is about 5 MB.
    QByteArray docx;
    int paragraphs = 20000;
    while (docx.size() < 5 * 1024 * 1024) {
        paragraphs = paragraphs * 3 / 2;
        docx = kdocumentmaker::docx(prose(paragraphs, 7), 400);
    }
    const QString path = bench::scratchPath(QStringLiteral("preview")) + QStringLiteral("/large.docx");
    writeFile(path, docx);

    int lines = 0;
    // Ours and the floor take turns, so that both meet the same state of the machine.
    const bench::Comparison comparison = bench::compare(
        5,
        [&] {
            return bench::elapsedMs([&] { lines = KPreviewReader::read(path, KPreviewReader::Text).lines.size(); });
        },
        [&] {
            return bench::elapsedMs([&] {
                QProcess unzip;
                unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("word/document.xml")});
                unzip.waitForFinished(-1);
                plainXmlPass(unzip.readAllStandardOutput());
            });
        });
    bench::reportRatio("preview_docx_5mb", comparison,
                       QStringLiteral(" (%1 MB, %2 lines shown; floor: unzip -p of the body and a plain XML pass)")
                           .arg(docx.size() / 1048576.0, 0, 'f', 1)
                           .arg(lines));
}

SAVRIX_BENCHMARK(verify_10k)
{
    if (!haveUnzip())
        return;
    const int cores = qMax(1, QThread::idealThreadCount());
    // One folder per core, so that the floor can hand each unzip a whole share at once.
    const QString dir = bench::scratchPath(QStringLiteral("verify"));
    QStringList shares;
    for (int core = 0; core < cores; ++core) {
        shares.append(QStringLiteral("%1/%2").arg(dir).arg(core));
        QDir().mkpath(shares.constLast());
    }
    QStringList paths;
    for (int i = 0; i < 10000; ++i) {
        const QString path = QStringLiteral("%1/%2.ovix").arg(shares.at(i % cores)).arg(i);
        // Distinct documents of a few kilobytes each, as real backups are.
        QByteArray bytes;
        switch (i % 3) {
        case 0:
            bytes = kdocumentmaker::docx(prose(40, quint32(i)), 2);
            break;
        case 1:
            bytes = kdocumentmaker::xlsx({{{"Item", "Amount"}, {prose(1, quint32(i)).constFirst(), "12"}}});
            break;
        default:
            bytes = kdocumentmaker::pptx({prose(3, quint32(i)), prose(2, quint32(i) + 1)});
            break;
        }
        writeFile(path, bytes);
        paths.append(path);
    }

    int damaged = 0;
    const bench::Comparison comparison = bench::compare(
        3,
        [&] {
            return bench::elapsedMs([&] {
                std::atomic_int next{0};
                std::atomic_int found{0};
                QThreadPool pool;
                pool.setMaxThreadCount(cores);
                for (int t = 0; t < cores; ++t) {
                    pool.start([&] {
                        for (int i = next++; i < paths.size(); i = next++)
                            found += KPreviewReader::read(paths.at(i), KPreviewReader::Check).isDamaged();
                    });
                }
                pool.waitForDone();
                damaged = found.load();
            });
        },
        [&] {
            // The floor: unzip -tq testing every member's CRC, one process per core, each
            // given its share as one wildcard (unzip expands it and tests every archive).
            return bench::elapsedMs([&] {
                std::vector<std::unique_ptr<QProcess>> unzips;
                for (const QString& share : std::as_const(shares)) {
                    unzips.push_back(std::make_unique<QProcess>());
                    unzips.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                    unzips.back()->start(QStringLiteral("unzip"),
                                         {QStringLiteral("-tqq"), share + QStringLiteral("/*.ovix")});
                }
                for (auto& unzip : unzips) {
                    unzip->waitForFinished(-1);
                    if (unzip->exitStatus() != QProcess::NormalExit || unzip->exitCode() != 0)
                        qFatal("unzip -tq failed on the verify set");
                    unzip->readAllStandardOutput();
                }
            });
        });
    bench::reportRatio("verify_10k", comparison,
                       QStringLiteral(" (%1 cores, %2 damaged; floor: unzip -tq over each core's share)")
                           .arg(cores)
                           .arg(damaged));
}

SAVRIX_BENCHMARK(check_stall_100k)
{
    // 100,000 backups: links to a few real documents, so that the folder is quick to make.
    const QString dir = bench::scratchPath(QStringLiteral("stall"));
    QStringList originals;
    for (int i = 0; i < 10; ++i) {
        originals.append(QStringLiteral("%1/original%2.docx").arg(dir).arg(i));
        writeFile(originals.last(), kdocumentmaker::docx(prose(30, quint32(i))));
    }
    QStringList paths;
    paths.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        const QString path = QStringLiteral("%1/%2.ovix").arg(dir).arg(i);
#ifdef Q_OS_UNIX
        if (::link(QFile::encodeName(originals.at(i % 10)).constData(), QFile::encodeName(path).constData()) != 0)
            QFile::copy(originals.at(i % 10), path);
#else
        QFile::copy(originals.at(i % 10), path);
#endif
        paths.append(path);
    }
    constexpr int kSeconds = 15;
    // The floor: the longest stall of the same loop with nothing else to do.
    StallWatch idle(2);
    idle.start();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    idle.stop();

    KPreviewService service(dir + QStringLiteral("/cache.tsv"));
    int delivered = 0;
    QObject::connect(&service, &KPreviewService::updated,
                     [&](const QStringList& arrived) { delivered += arrived.size(); });
    StallWatch busy(2);
    busy.start();
    service.check(paths);
    clock.restart();
    while (!service.isIdle() && clock.elapsed() < kSeconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    busy.stop();
    const double checkedMs = double(clock.elapsed());
    bench::reportRatio("check_stall_100k", busy.longestMs(), idle.longestMs(),
                       QStringLiteral(" (longest event-loop stall while checking, limit 50 ms; %1 of 100000 "
                                      "checked in %2 s; floor: the idle loop's)")
                           .arg(delivered)
                           .arg(checkedMs / 1000, 0, 'f', 1));
}
