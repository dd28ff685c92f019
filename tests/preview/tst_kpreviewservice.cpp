#include "preview/kpreviewservice.h"

#include "docmaker/kdocumentmaker.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray cutShort(const QByteArray& bytes)
{
    return bytes.left(bytes.size() / 2);
}

} // namespace

class tst_KPreviewService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkFindsTheDamaged();
    void requestGivesThePreview();
    void cacheKnowsBackupsByPathSizeAndTime_data();
    void cacheKnowsBackupsByPathSizeAndTime();
    void cacheLineCutAnywhereIsNoVerdict();
};

void tst_KPreviewService::checkFindsTheDamaged()
{
    QTemporaryDir dir;
    const QString whole = writeFile(dir.filePath("a.ovix"), kdocumentmaker::docx({"Report"}));
    const QString cut = writeFile(dir.filePath("b.ovix"), cutShort(kdocumentmaker::docx({"Report"})));
    KPreviewService service(dir.filePath("cache"));
    QSignalSpy updated(&service, &KPreviewService::updated);
    service.check({whole, cut, dir.filePath("gone.ovix")});
    QTRY_VERIFY(service.isDamaged(cut));
    QTRY_VERIFY(service.isIdle());
    QVERIFY(!service.isDamaged(whole));
    QCOMPARE(service.problem(cut), KBackupPreview::BrokenDirectory);
    // A backup that vanished is gone, not damaged: opening it says so.
    QCOMPARE(service.problem(dir.filePath("gone.ovix")), KBackupPreview::NoProblem);
    QVERIFY(!updated.isEmpty());
    // The check keeps no preview: those are for the backups the user looks at.
    QVERIFY(!service.preview(whole));
}

void tst_KPreviewService::requestGivesThePreview()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath("a.ovix"), kdocumentmaker::docx({"Quarterly report"}, 4));
    KPreviewService service{QString()};
    QSignalSpy updated(&service, &KPreviewService::updated);
    service.request(path);
    QTRY_VERIFY(service.preview(path));
    QCOMPARE(service.preview(path)->count, 4);
    QCOMPARE(service.preview(path)->lines, QStringList{"Quarterly report"});
    QCOMPARE(updated.last().at(0).toStringList(), QStringList{path});
}

void tst_KPreviewService::cacheKnowsBackupsByPathSizeAndTime_data()
{
    QTest::addColumn<int>("sizeChange");
    QTest::addColumn<int>("secondsChange");
    QTest::addColumn<bool>("damagedFound");
    QTest::addRow("same size and time: the cached answer") << 0 << 0 << false;
    QTest::addRow("time changed: read again") << 0 << 60 << true;
    QTest::addRow("size changed: read again") << -1 << 0 << true;
}

void tst_KPreviewService::cacheKnowsBackupsByPathSizeAndTime()
{
    QFETCH(int, sizeChange);
    QFETCH(int, secondsChange);
    QFETCH(bool, damagedFound);
    QTemporaryDir dir;
    const QByteArray bytes = kdocumentmaker::docx({"Report"});
    const QString path = writeFile(dir.filePath("a.ovix"), bytes);
    const QDateTime time = QDateTime::currentDateTime().addDays(-1);
    auto setTime = [&](const QDateTime& t) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(t, QFileDevice::FileModificationTime));
    };
    setTime(time);
    {
        KPreviewService first(dir.filePath("cache"));
        first.check({path});
        QTRY_VERIFY(first.isIdle());
        QVERIFY(!first.isDamaged(path));
    }
    // The same path damaged now, its directory gone: only a changed size or time tells.
    QByteArray damaged = bytes;
    const int directory = damaged.lastIndexOf("PK\x01\x02");
    for (int i = directory; i < damaged.size(); ++i)
        damaged[i] = 'x';
    writeFile(path, damaged.left(damaged.size() + sizeChange));
    setTime(time.addSecs(secondsChange));

    KPreviewService second(dir.filePath("cache"));
    second.check({path});
    QTRY_VERIFY(second.isIdle());
    QCOMPARE(second.isDamaged(path), damagedFound);
}

void tst_KPreviewService::cacheLineCutAnywhereIsNoVerdict()
{
    // What a crash while writing, or another process writing too, leaves in the file.
    QTemporaryDir dir;
    const QString cut = writeFile(dir.filePath("b.ovix"), cutShort(kdocumentmaker::docx({"Report"})));
    const QString cacheFile = dir.filePath("cache");
    {
        KPreviewService first(cacheFile);
        first.check({cut});
        QTRY_VERIFY(first.isIdle());
        QVERIFY(first.isDamaged(cut));
    }
    QFile file(cacheFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    QVERIFY(bytes.endsWith('\n'));
    const int start = bytes.lastIndexOf('\n', bytes.size() - 2) + 1;
    for (int at = start; at < bytes.size(); ++at) {
        writeFile(cacheFile, bytes.left(at));
        KPreviewService second(cacheFile);
        second.check({cut});
        QVERIFY(QTest::qWaitFor([&second] { return second.isIdle(); }));
        QVERIFY2(second.isDamaged(cut), qPrintable(QString::fromUtf8(bytes.mid(start, at - start))));
    }
}

QTEST_GUILESS_MAIN(tst_KPreviewService)
#include "tst_kpreviewservice.moc"
