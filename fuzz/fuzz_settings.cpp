// Feeds arbitrary settings files to the readers of the backup settings, the retention and
// the folder history, as a damaged or hand-edited profile would hold them: every value
// read stays within what the readers promise.

#include "fuzzcheck.h"
#include "host/standin/kprofile.h"
#include "host/savrixhelper.h"
#include "shell/kbackupoptionmgr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
// In memory where the machine has it: the options manager writes the mode at its end, and
// a durable write to a disk for every input would leave the fuzzer little time.
const QTemporaryDir& profile()
{
    static const QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isDir()
                                       ? QStringLiteral("/dev/shm/savrix-fuzz-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/savrix-fuzz-XXXXXX"));
    return dir;
}

void write(const QString& name, const uint8_t* data, size_t size)
{
    QFile file(profile().filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), qint64(size));
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orbalis::setProfileDir(profile().path());
    // The same text as each store: the keys of one are not looked for in the others.
    for (const char* name : {"backup.ini", "plugins.ini", "common.ini"})
        write(QLatin1String(name), data, size);
    const QString input = fuzzcheck::text(data, size);

    const int mode = SavrixHelper::getBackupMode();
    fuzzcheck::check(mode >= SavrixHelper::Smart && mode <= SavrixHelper::Increment, "mode", input);
    const int interval = SavrixHelper::timeBackupInterval();
    fuzzcheck::check(interval >= 1 && interval <= 7 * 24 * 60, "interval", input);
    SavrixHelper::enableBackup();
    const QString current = SavrixHelper::backupPath();
    fuzzcheck::check(!current.trimmed().isEmpty(), "backup folder", input);
    const int days = saveCycle();
    fuzzcheck::check(days == 30 || days == 90, "retention", input);

    const QStringList dirs = KBackupOptionMgr().backupDirs();
    fuzzcheck::check(!dirs.isEmpty() && dirs.first() == current, "current folder first", input);
    for (int i = 0; i < dirs.size(); ++i) {
        fuzzcheck::check(!QStringList(dirs.mid(0, i)).contains(dirs.at(i), Qt::CaseInsensitive), "each folder once",
                         input);
        if (i > 0)
            fuzzcheck::check(QFileInfo(dirs.at(i)).isDir(), "earlier folders exist", input);
    }
    return 0;
}
