// home_refresh_100k for savrix-bench-gui: the home page's full refresh (level, mode,
// retention line and the count of backups in the retention period) against counting
// 100,000 dates in a plain loop.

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

// Writes 100,000 recent backups to a folder of its own, shows the home page on them and compares
// the best of seven refreshes with the best of seven plain counts over as many dates. The path and
// options are set before the catalogue reloads, so the page starts from the new files. The page
// lives in an inner block because it must be gone before the shared manager is destroyed; the
// folder is removed last. A wrong count on the page returns 1, but measuring and cleanup still
// run.
int homeRefresh()
{
    constexpr int kFiles = 100000;
    constexpr int kRuns = 7;
    // The process id keeps two runs at once out of each other's files.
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
        const double ours = bench::bestMs(kRuns, [&page] { page.onChangeSaveCycle(); });
        if (page.fileCount()->text() != QString::number(kFiles)) {
            std::printf("home_refresh_100k: counted %s of %d files\n",
                        qPrintable(page.fileCount()->text()), kFiles);
            status = 1;
        }

        // The floor: one date per file, compared with the first day kept and counted.
        QVector<QDate> dates;
        dates.reserve(kFiles);
        // Ten dates in a row share a day, over 20 days: n = 195 gives 19 days ago, n = 200 today
        // again.
        for (int n = 0; n < kFiles; ++n)
            dates.append(today.addDays(-((n / 10) % 20)));
        // A volatile write keeps the compiler from dropping the counting loop.
        volatile int sink = 0;
        const double floor = bench::bestMs(kRuns, [&dates, &sink, today] {
            const QDate since = today.addDays(-saveCycle());
            int count = 0;
            for (const QDate& date : qAsConst(dates))
                count += date >= since ? 1 : 0;
            sink = count;
        });
        bench::reportRatio("home_refresh_100k", ours, floor);
    }
    SavrixManagerInstance::destroyInstance();
    QDir(folder).removeRecursively();
    return status;
}
