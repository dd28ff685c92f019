// savrix-catalog: prints what the catalogue finds in the given backup folders, as the
// local backup page would see it, in text or JSON.

#include "localbackup/kbackupfileinfomanager.h"
#include "preview/kpreviewreader.h"
#include "preview/kpreviewsummary.h"
#include "preview/ktextdiff.h"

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
    "       savrix-catalog --preview FILE [FOLDER] [--json]\n"
    "       savrix-catalog --verify [--json] FOLDER...\n"
    "\n"
    "  --category N   0 other, 1 all (default), 2 ovix, 3 prezl, 4 grix, 5 pdf\n"
    "  --since D      only entries whose newest backup is on D or later\n"
    "  --sort KEY     time (default, newest first) or name (descending)\n"
    "  --json         one JSON array of entries\n"
    "  --count        the number of backup files instead of the entries\n"
    "  --preview      what the list's preview card shows of one backup; with FOLDER, what\n"
    "                changed against the backup before it of the same document there\n"
    "  --verify       every damaged backup in the folders, with its reason; exit status 1\n"
    "                when any is damaged\n";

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


QJsonObject previewJson(const QString& path, const KBackupPreview& p)
{
    return QJsonObject{
        {QStringLiteral("file"), path},
        {QStringLiteral("kind"), KBackupPreview::kindKey(p.kind)},
        {QStringLiteral("kindName"), KBackupPreview::kindName(p.kind)},
        {QStringLiteral("count"), p.count},
        {QStringLiteral("countText"), p.countText()},
        {QStringLiteral("lines"), QJsonArray::fromStringList(p.lines)},
        {QStringLiteral("size"), p.size},
        {QStringLiteral("modified"), timeText(p.modified)},
        {QStringLiteral("damaged"), p.isDamaged()},
        {QStringLiteral("problem"), KBackupPreview::problemKey(p.problem)},
        {QStringLiteral("reason"), KBackupPreview::problemText(p.problem, p.detail)},
    };
}

// The backup just before path of the same document among the folder's backups.
KBackupFileRecord previousBackup(const QString& path, const QString& folder)
{
    QPair<QString, QString> parts;
    const QString id = KBackupFileInfoManager::parseBackupFileName(path, &parts);
    KBackupFileRecord previous;
    if (id.isEmpty())
        return previous;
    const QDateTime time = KBackupFileInfoManager::backupTimeFromString(parts);
    const QString self = QFileInfo(path).absoluteFilePath();
    KBackupFileInfoManager catalogue([folder] { return QStringList{folder}; });
    const QVector<KBakcupFileInfoStorage> storages =
        catalogue.getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
    for (const KBakcupFileInfoStorage& s : storages) {
        if (!s.key.startsWith(id))
            continue;
        for (const KBackupFileRecord& r : s.files) {
            if (r.backupTime < time && QFileInfo(r.filePath.toString()).absoluteFilePath() != self
                && (previous.filePath.isEmpty() || previous.backupTime < r.backupTime))
                previous = r;
        }
    }
    return previous;
}

int preview(const QString& file, const QString& folder, bool json)
{
    if (!QFileInfo(file).isFile()) {
        std::fprintf(stderr, "savrix-catalog: %s: no such file\n", qPrintable(file));
        return 2;
    }
    const KBackupPreview p = KPreviewReader::read(file);
    KBackupFileRecord before;
    KBackupPreview previous;
    if (!folder.isEmpty()) {
        before = previousBackup(file, folder);
        if (!before.filePath.isEmpty())
            previous = KPreviewReader::read(before.filePath.toString(), KPreviewReader::Text);
    }
    const bool compared = !before.filePath.isEmpty();
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    if (!json) {
        out << KPreviewSummary::plainText(p, compared ? &previous : nullptr, before.backupTime) << '\n';
        return 0;
    }
    QJsonObject object = previewJson(file, p);
    if (compared) {
        const KTextDiff diff = KTextDiff::compare(previous.words, p.words);
        QJsonArray passages;
        for (const KTextDiff::Passage& passage : diff.passages)
            passages.append(KTextDiff::plainText(passage));
        object.insert(QStringLiteral("previous"),
                      QJsonObject{{QStringLiteral("file"), before.filePath.toString()},
                                  {QStringLiteral("backupTime"), timeText(before.backupTime)},
                                  {QStringLiteral("damaged"), previous.isDamaged()},
                                  {QStringLiteral("added"), diff.added},
                                  {QStringLiteral("removed"), diff.removed},
                                  {QStringLiteral("passages"), passages}});
    }
    out << QJsonDocument(object).toJson(QJsonDocument::Indented);
    return 0;
}

int verify(const QStringList& folders, bool json)
{
    KBackupFileInfoManager catalogue([folders] { return folders; });
    const QVector<KBakcupFileInfoStorage> storages =
        catalogue.getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByName);
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    QJsonArray damaged;
    int checked = 0;
    int found = 0;
    for (const KBakcupFileInfoStorage& s : storages) {
        for (const KBackupFileRecord& r : s.files) {
            const QString path = r.filePath.toString();
            const KBackupPreview p = KPreviewReader::read(path, KPreviewReader::Check);
            ++checked;
            if (!p.isDamaged())
                continue;
            ++found;
            const QString reason = KBackupPreview::problemText(p.problem, p.detail);
            if (json)
                damaged.append(QJsonObject{{QStringLiteral("file"), path},
                                           {QStringLiteral("problem"), KBackupPreview::problemKey(p.problem)},
                                           {QStringLiteral("reason"), reason}});
            else
                out << path << ": " << reason << '\n';
        }
    }
    if (json)
        out << QJsonDocument(damaged).toJson(QJsonDocument::Indented);
    else
        out << checked << (checked == 1 ? " backup checked, " : " backups checked, ")
            << found << " damaged\n";
    out.flush();
    return found == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    bool json = false;
    bool count = false;
    bool previewGiven = false;
    bool verifyGiven = false;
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
        } else if (arg == QLatin1String("--preview")) {
            previewGiven = true;
        } else if (arg == QLatin1String("--verify")) {
            verifyGiven = true;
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
    if (previewGiven || verifyGiven) {
        if ((previewGiven && verifyGiven) || count || categoryGiven || sortGiven || since.isValid())
            return usageError(previewGiven && verifyGiven
                                  ? QStringLiteral("--preview and --verify go alone")
                                  : QStringLiteral("%1 takes only --json")
                                        .arg(previewGiven ? "--preview" : "--verify"));
        if (previewGiven) {
            if (folders.isEmpty() || folders.size() > 2)
                return usageError(QStringLiteral("--preview takes a file and at most one folder"));
            return preview(folders.at(0), folders.value(1), json);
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

    if (verifyGiven)
        return verify(folders, json);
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
