// home_refresh_100k for savrix-bench-gui: the home page's full refresh (level, mode,
// retention line and the count of backups in the retention period) against the count
// alone, made the plain way: a loop over the entries that adds up the files of those whose
// newest backup lies in the retention period.

#include "backupdata.h"
#include "benchmark.h"

#include "host/savrixhelper.h"
#include "host/standin/vornseams.h"
#include "host/vorn.h"
#include "localbackup/kbackupfileinfomanager.h"
#include "pages/savrixhomepage.h"
#include "shell/kbackupoptionmgr.h"
#include "shell/savrixmanagerinstance.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QVector>

#include <cstdio>

int homeRefresh()
{
    constexpr int kFiles = 100000;
    constexpr int kRuns = 7;
    // A refresh takes microseconds: each run times this many, one after another.
    constexpr int kCalls = 100;
    const QString folder = QDir::tempPath() + QStringLiteral("/savrix-bench-home-%1")
                                                  .arg(QCoreApplication::applicationPid());
    QDir().mkpath(folder);
    const QDate today = QDate::currentDate();
    bench::writeRecentBackups(folder, kFiles, today);
    SavrixHelper::setBackupPath(folder);
    SavrixHelper::setEnableBackup(true);
    setSaveCycle(30);
    orbalis::standin::setIndependentMode(false);

    KBackupFileInfoManager* catalogue = SavrixManagerInstance::instance()->fileInfoManager();
    catalogue->reloadBackupFiles();
    int status = 0;
    {
        SavrixHomePage page;
        page.resize(714, 478);
        page.show();
        QCoreApplication::processEvents();
        // The floor's data: each entry's newest day and number of files, read beforehand.
        struct Entry {
            qint64 day;
            int files;
        };
        QVector<Entry> entries;
        const QVector<KBakcupFileInfoStorage> listed =
            catalogue->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
        for (const KBakcupFileInfoStorage& entry : listed)
            entries.append({entry.latest.backupTime.date().toJulianDay(), entry.files.size()});
        volatile int sink = 0;
        const bench::Comparison runs = bench::compare(
            kRuns,
            [&page] {
                return bench::elapsedMs([&page] {
                    for (int call = 0; call < kCalls; ++call)
                        page.onChangeSaveCycle();
                }) * 1000 / kCalls;
            },
            [&entries, &sink, today] {
                return bench::elapsedMs([&entries, &sink, today] {
                    for (int call = 0; call < kCalls; ++call) {
                        const qint64 since = today.addDays(-saveCycle()).toJulianDay();
                        int count = 0;
                        for (const Entry& entry : qAsConst(entries))
                            count += entry.day >= since ? entry.files : 0;
                        sink = count;
                    }
                }) * 1000 / kCalls;
            });
        if (page.fileCount()->text() != QString::number(kFiles) || sink != kFiles) {
            std::printf("home_refresh_100k: counted %s of %d files, the floor %d\n",
                        qPrintable(page.fileCount()->text()), kFiles, int(sink));
            status = 1;
        }
        bench::reportRatio("home_refresh_100k", runs, QString(), "us");
    }
    SavrixManagerInstance::destroyInstance();
    QDir(folder).removeRecursively();
    return status;
}
