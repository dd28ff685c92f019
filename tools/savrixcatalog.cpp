// savrix-catalog: prints what the catalogue finds in the given backup folders, as the
// local backup page would see it, in text or JSON.

#include "localbackup/kbackupfileinfomanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

namespace {

const char kUsage[] =
    "usage: savrix-catalog [--category N] [--since yyyy-MM-dd] [--sort time|name] [--json] FOLDER...\n"
    "       savrix-catalog --count [--since yyyy-MM-dd] FOLDER...\n"
    "\n"
    "  --category N   0 other, 1 all (default), 2 ovix, 3 prezl, 4 grix, 5 pdf\n"
    "  --since D      only entries whose newest backup is on D or later\n"
    "  --sort KEY     time (default, newest first) or name (descending)\n"
    "  --json         one JSON array of entries\n"
    "  --count        the number of backup files instead of the entries\n";

int usageError(const QString& message)
{
    if (!message.isEmpty())
        std::fprintf(stderr, "savrix-catalog: %s\n", qPrintable(message));
    std::fputs(kUsage, stderr);
    return 2;
}

// The catalogue skips unreadable folders silently; the tool says which ones it could not
// read and goes on with the rest.
QString folderProblem(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("no such folder");
    if (!info.isDir())
        return QStringLiteral("not a folder");
#ifdef Q_OS_UNIX
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return QStringLiteral("cannot read folder");
    ::closedir(dir);
#else
    if (!QDir(folder).isReadable())
        return QStringLiteral("cannot read folder");
#endif
    return QString();
}

QString timeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QJsonObject recordJson(const KBackupFileRecord& r)
{
    return QJsonObject{
        {QStringLiteral("filePath"), r.filePath.toString()},
        {QStringLiteral("fileName"), r.fileName},
        {QStringLiteral("suffix"), r.suffix},
        {QStringLiteral("dayKey"), r.dayKey.toString()},
        {QStringLiteral("timeKey"), r.timeKey.toString()},
        {QStringLiteral("backupTime"), timeText(r.backupTime)},
        {QStringLiteral("docSuffix"), r.docSuffix},
        {QStringLiteral("fileType"), r.fileType},
    };
}

QJsonObject storageJson(const KBakcupFileInfoStorage& s)
{
    QJsonArray files;
    for (const KBackupFileRecord& r : s.files)
        files.append(recordJson(r));
    return QJsonObject{
        {QStringLiteral("name"), s.name},
        {QStringLiteral("suffix"), s.suffix},
        {QStringLiteral("key"), s.key.toString()},
        {QStringLiteral("fileType"), s.fileType},
        {QStringLiteral("latest"), recordJson(s.latest)},
        {QStringLiteral("files"), files},
    };
}

void printText(QTextStream& out, const QVector<KBakcupFileInfoStorage>& storages)
{
    for (const KBakcupFileInfoStorage& s : storages) {
        out << timeText(s.latest.backupTime) << "  " << s.name << s.latest.docSuffix
            << "  [" << s.suffix << ", type " << s.fileType << ", " << s.files.size()
            << (s.files.size() == 1 ? " file" : " files") << "]  " << s.key << '\n';
        for (const KBackupFileRecord& r : s.files)
            out << "    " << timeText(r.backupTime) << "  " << r.filePath << '\n';
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    bool json = false;
    bool count = false;
    bool categoryGiven = false;
    bool sortGiven = false;
    int category = CategoryAll;
    QDate since;
    auto sort = KBackupFileInfoManager::SortByTime;
    QStringList folders;

    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        const bool takesValue = arg == QLatin1String("--category") || arg == QLatin1String("--since")
            || arg == QLatin1String("--sort");
        if (takesValue && i + 1 >= args.size())
            return usageError(QStringLiteral("%1 needs a value").arg(arg));
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == QLatin1String("--json")) {
            json = true;
        } else if (arg == QLatin1String("--count")) {
            count = true;
        } else if (arg == QLatin1String("--category")) {
            bool ok = false;
            category = args.at(++i).toInt(&ok);
            if (!ok || category < CategoryOther || category > CategoryPdf)
                return usageError(QStringLiteral("bad category: %1").arg(args.at(i)));
            categoryGiven = true;
        } else if (arg == QLatin1String("--since")) {
            since = QDate::fromString(args.at(++i), QStringLiteral("yyyy-MM-dd"));
            if (!since.isValid())
                return usageError(QStringLiteral("bad date: %1").arg(args.at(i)));
        } else if (arg == QLatin1String("--sort")) {
            const QString& key = args.at(++i);
            if (key == QLatin1String("time"))
                sort = KBackupFileInfoManager::SortByTime;
            else if (key == QLatin1String("name"))
                sort = KBackupFileInfoManager::SortByName;
            else
                return usageError(QStringLiteral("bad sort key: %1").arg(key));
            sortGiven = true;
        } else if (arg == QLatin1String("--")) {
            folders += args.mid(i + 1);
            break;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return usageError(QStringLiteral("unknown option: %1").arg(arg));
        } else {
            folders.append(arg);
        }
    }
    if (folders.isEmpty())
        return usageError(QStringLiteral("no folder given"));
    if (count && (categoryGiven || sortGiven))
        return usageError(QStringLiteral("--count takes only --since"));

    for (const QString& folder : qAsConst(folders)) {
        const QString problem = folderProblem(folder);
        if (!problem.isEmpty())
            std::fprintf(stderr, "savrix-catalog: warning: %s: %s\n", qPrintable(folder),
                         qPrintable(problem));
    }

    KBackupFileInfoManager catalogue([folders] { return folders; });
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    if (count) {
        out << catalogue.backupFileCount(since) << '\n';
        return 0;
    }
    const QVector<KBakcupFileInfoStorage> storages =
        catalogue.getBackupFiles(FileInfoCategory(category), since, sort);
    if (json) {
        QJsonArray array;
        for (const KBakcupFileInfoStorage& s : storages)
            array.append(storageJson(s));
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
    } else {
        printText(out, storages);
    }
    return 0;
}
