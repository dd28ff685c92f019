#include "preview/kpreviewcache.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

const char* const kChildVariable = "TST_PREVIEWCACHE_CHILD";

// count small files in dir, each with its own size.
QStringList makeFiles(const QString& dir, int count, const QString& stem = QStringLiteral("b"))
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/%2%3.ovix").arg(dir, stem).arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(i % 50 + 1, 'x')) <= 0)
            qFatal("cannot write %s", qPrintable(path));
        paths.append(path);
    }
    return paths;
}

// Stores a verdict for each file as it is now: damaged for the first, whole for the rest.
void storeAll(KPreviewCache* cache, const QStringList& paths)
{
    for (int i = 0; i < paths.size(); ++i) {
        qint64 size = -1;
        qint64 modified = 0;
        QVERIFY(KPreviewCache::stampOf(paths.at(i), &size, &modified));
        cache->store(paths.at(i), size, modified,
                     i == 0 ? KBackupPreview::BadChecksum : KBackupPreview::NoProblem, QStringLiteral("word/document.xml"));
    }
}

// The verdict lines of the file (the rewrite's mark left out).
QList<QByteArray> verdictLines(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    QList<QByteArray> lines;
    const QList<QByteArray> all = f.readAll().split('\n');
    for (const QByteArray& line : all) {
        if (!line.isEmpty() && !line.startsWith('#'))
            lines.append(line);
    }
    return lines;
}

bool known(const KPreviewCache& cache, const QString& path, KBackupPreview::Problem* problem = nullptr)
{
    qint64 size = -1;
    qint64 modified = 0;
    KBackupPreview::Problem p = KBackupPreview::NoProblem;
    QString detail;
    const bool found = KPreviewCache::stampOf(path, &size, &modified)
        && cache.find(KPreviewCache::keyOf(path, size, modified), &p, &detail);
    if (problem)
        *problem = p;
    return found;
}

// Child mode: a cache of many stale lines in the folder the parent names, loaded, so that
// it is rewritten; the parent runs it under strace.
int runChild(const QString& dir)
{
    const QString file = dir + QStringLiteral("/cache.tsv");
    const QStringList paths = makeFiles(dir, KPreviewCache::kSlack + 10);
    {
        KPreviewCache cache(file);
        storeAll(&cache, paths);
    }
    for (int i = 1; i < paths.size(); ++i)
        QFile::remove(paths.at(i));
    KPreviewCache(file).load();
    std::printf("%d\n", verdictLines(file).size());
    return 0;
}

} // namespace

// The damage check's cache file: rewritten without what no longer holds, sound whatever
// another process or a crash leaves in it.
class tst_KPreviewCache : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rewriteKeepsOnlyWhatStillHolds_data();
    void rewriteKeepsOnlyWhatStillHolds();
    void verdictsOfAnotherAfterItsRewriteAreKept();
    void rewriteReachesTheDisk();
};

void tst_KPreviewCache::rewriteKeepsOnlyWhatStillHolds_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("then"); // deleted, changed, stored again
    QTest::addColumn<int>("affected");
    QTest::addColumn<int>("linesAfter");
    const int many = KPreviewCache::kSlack + 44;
    QTest::addRow("most backups deleted since") << many << "deleted" << many - 10 << 10;
    QTest::addRow("most backups changed since") << many << "changed" << many - 10 << 10;
    QTest::addRow("one backup's verdict written again and again") << 10 << "stored again" << many << 10;
    // Below the slack a file is left as it is, stale lines and all.
    QTest::addRow("too few lines to rewrite") << 100 << "deleted" << 90 << 100;
}

void tst_KPreviewCache::rewriteKeepsOnlyWhatStillHolds()
{
    QFETCH(int, stored);
    QFETCH(QString, then);
    QFETCH(int, affected);
    QFETCH(int, linesAfter);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("cache.tsv");
    const QStringList paths = makeFiles(dir.path(), stored);
    {
        KPreviewCache cache(file);
        cache.load();
        storeAll(&cache, paths);
        for (int i = 0; then == QLatin1String("stored again") && i < affected; ++i)
            storeAll(&cache, paths.mid(1, 1));
    }
    // The last ones go or change: the first, damaged, stays.
    QStringList live = paths;
    for (int i = 0; then != QLatin1String("stored again") && i < affected; ++i) {
        const QString path = live.takeLast();
        if (then == QLatin1String("deleted")) {
            QVERIFY(QFile::remove(path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write("more");
        }
    }

    KPreviewCache(file).load();
    const QList<QByteArray> lines = verdictLines(file);
    QCOMPARE(lines.size(), linesAfter);
    // What is left still answers, for every backup that is still as it was.
    KPreviewCache again(file);
    again.load();
    for (const QString& path : qAsConst(live))
        QVERIFY2(known(again, path), qPrintable(path));
    KBackupPreview::Problem problem = KBackupPreview::NoProblem;
    QVERIFY(known(again, paths.first(), &problem));
    QCOMPARE(problem, KBackupPreview::BadChecksum);
    // No file of the rewrite is left behind.
    QCOMPARE(QDir(dir.path()).entryList({"cache*"}, QDir::Files), QStringList{"cache.tsv"});
}

void tst_KPreviewCache::verdictsOfAnotherAfterItsRewriteAreKept()
{
    // Two users of one file, as two processes of one profile: the first goes on writing
    // after the second has put a rewritten file in its place.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("cache.tsv");
    const QStringList paths = makeFiles(dir.path(), KPreviewCache::kSlack + 10);
    KPreviewCache first(file);
    first.load();
    storeAll(&first, paths);
    for (int i = 1; i < paths.size(); ++i)
        QVERIFY(QFile::remove(paths.at(i)));
    KPreviewCache(file).load();
    QCOMPARE(verdictLines(file).size(), 1);

    const QStringList later = makeFiles(dir.path(), 1, QStringLiteral("later"));
    storeAll(&first, later);
    KPreviewCache third(file);
    third.load();
    QVERIFY(known(third, later.first()));
    QVERIFY(known(third, paths.first()));
}

void tst_KPreviewCache::rewriteReachesTheDisk()
{
#ifndef Q_OS_LINUX
    QSKIP("the system calls are watched with strace on Linux");
#else
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), dir.path());
    // The leak checker of a sanitizer build cannot work under a tracer.
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(env);
    const QString log = dir.filePath("strace.log");
    child.start(strace, {"-f", "-y", "-o", log, "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                         QCoreApplication::applicationFilePath()});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("1"));
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> calls = f.readAll().split('\n');
    const QByteArray cache = QFile::encodeName(dir.filePath("cache.tsv"));
    const QByteArray folder = QFile::encodeName(dir.path());
    int renamed = -1;
    for (int i = 0; i < calls.size(); ++i) {
        if (calls.at(i).contains("rename") && calls.at(i).contains(", \"" + cache + "\""))
            renamed = i;
    }
    QVERIFY2(renamed >= 0, "the new file takes the old one's place by a rename");
    // The new file's bytes reach the disk before it takes the place (by whatever name it
    // has then, none included), the folder after.
    bool fileFlushed = false;
    for (int i = 0; i < renamed; ++i) {
        fileFlushed |= (calls.at(i).contains("fsync(") || calls.at(i).contains("fdatasync("))
            && calls.at(i).contains("</" + folder.mid(1) + "/") && !calls.at(i).contains(".lock>");
    }
    bool folderFlushed = false;
    for (int i = renamed + 1; i < calls.size(); ++i)
        folderFlushed |= calls.at(i).contains("fsync(") && calls.at(i).contains("<" + folder + ">");
    QVERIFY2(fileFlushed, qPrintable(QString::fromUtf8(calls.mid(0, renamed + 1).join('\n'))));
    QVERIFY2(folderFlushed, qPrintable(QString::fromUtf8(calls.mid(renamed).join('\n'))));
#endif
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runChild(qEnvironmentVariable(kChildVariable));
    tst_KPreviewCache test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kpreviewcache.moc"
