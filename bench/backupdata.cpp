#include "backupdata.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr int kDays = 20;
constexpr int kPerDay = 10;

const char* const kStems[] = {"Quarterly report", "budget", "Meeting notes", "Project plan v2",
                              "invoice", "Thesis chapter", "sales-forecast", "Roadmap"};
// writeBackup's stems: the page benchmarks keep the names they were measured with.
const char* const kPageStems[] = {"Quarterly report", "budget", "Meeting notes", "Project plan",
                                  "invoice", "Thesis chapter", "sales-forecast", "Roadmap"};

struct Kind {
    const char* docExt;
    const char* ext;
};
const Kind kKinds[] = {{"docx", "ovix"}, {"xlsx", "grix"}, {"pptx", "pptx"}, {"doc", "ovix"},
                       {"xls", "grix"}};

void touch(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// How a document number becomes its 32-character id. The folder writers and writeBackup
// mix differently, so that each keeps the names it was measured with.
struct IdMix {
    quint64 seed;
    int offset;
    int fold;
    quint64 multiplier;
    int pick;
};
constexpr IdMix kFolderIds{0x9E3779B97F4A7C15ull, 1, 31, 0xBF58476D1CE4E5B9ull, 33};
constexpr IdMix kPageIds{0xD1B54A32D192ED03ull, 7, 29, 0x94D049BB133111EBull, 35};

QByteArray documentId(int document, const IdMix& mix)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray id(32, Qt::Uninitialized);
    quint64 state = mix.seed * quint64(document + mix.offset);
    for (int i = 0; i < 32; ++i) {
        state ^= state >> mix.fold;
        state *= mix.multiplier;
        id[i] = kAlphabet[(state >> mix.pick) % 62];
    }
    return id;
}

} // namespace

void writeBackups(const QString& folder, int count, int firstDocument)
{
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    char name[512];
    for (int n = 0; n < count; ++n) {
        const int document = firstDocument + n / (kDays * kPerDay);
        const int day = (n / kPerDay) % kDays;
        const int slot = n % kPerDay;
        const Kind& kind = kKinds[document % 5];
        const int minutes = 9 * 60 + slot * 47 + document % 13;
        std::snprintf(name, sizeof name, "%s %03d.%s.%s.202212%02d%02d%02d%02d%03d.%s",
                      kStems[document % 8], document, kind.docExt,
                      documentId(document, kFolderIds).constData(), day + 1, minutes / 60,
                      minutes % 60, (document * 7 + slot) % 60, (document * 31 + slot * 17) % 1000,
                      kind.ext);
        touch(prefix + QByteArray(name));
    }
}

void writeRecentBackups(const QString& folder, int count, const QDate& lastDay)
{
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    char name[512];
    for (int n = 0; n < count; ++n) {
        const int document = n / (kDays * kPerDay);
        const QDate day = lastDay.addDays(-((n / kPerDay) % kDays));
        const int slot = n % kPerDay;
        const Kind& kind = kKinds[document % 5];
        const int minutes = 9 * 60 + slot * 47 + document % 13;
        std::snprintf(name, sizeof name, "%s %03d.%s.%s.%04d%02d%02d%02d%02d%02d%03d.%s",
                      kStems[document % 8], document, kind.docExt,
                      documentId(document, kFolderIds).constData(), day.year(), day.month(),
                      day.day(), minutes / 60, minutes % 60, (document * 7 + slot) % 60,
                      (document * 31 + slot * 17) % 1000, kind.ext);
        touch(prefix + QByteArray(name));
    }
}

void writeOneDocument(const QString& folder, int count)
{
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    const QByteArray id = documentId(0, kFolderIds);
    char name[512];
    for (int n = 0; n < count; ++n) {
        const int seconds = 8 * 3600 + n;
        std::snprintf(name, sizeof name, "Quarterly report.docx.%s.20221219%02d%02d%02d%03d.ovix",
                      id.constData(), seconds / 3600, seconds / 60 % 60, seconds % 60, n % 1000);
        touch(prefix + QByteArray(name));
    }
}

void writeBackup(const QByteArray& folder, int document, const QDateTime& when)
{
    static const char* const kDocExts[] = {"docx", "xlsx", "pptx", "doc"};
    static const char* const kExts[] = {"ovix", "grix", "pptx", "ovix"};
    const QByteArray stamp = when.toString(QStringLiteral("yyyyMMddhhmmsszzz")).toLatin1();
    char name[512];
    std::snprintf(name, sizeof name, "%s/%s %05d.%s.%s.%s.%s", folder.constData(),
                  kPageStems[document % 8], document, kDocExts[document % 4],
                  documentId(document, kPageIds).constData(), stamp.constData(),
                  kExts[document % 4]);
    touch(name);
}

void writeOpenBackups(const QString& folder, int backups)
{
    const QByteArray path = QFile::encodeName(folder);
    const QDate today = QDate::currentDate();
    for (int document = 0; document < backups / 10; ++document) {
        for (int k = 0; k < 10; ++k) {
            const int daysAgo = (document * 3 + k * 2) % 20;
            writeBackup(path, document,
                        QDateTime(today.addDays(-daysAgo), QTime(8, 0).addSecs(document % 3600 + k)));
        }
    }
}

QStringList documentNames(int count)
{
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("%1 %2")
                         .arg(QLatin1String(kPageStems[i % 8]))
                         .arg(i, 5, 10, QLatin1Char('0')));
    return names;
}

QVector<QByteArray> rawPaths(const QString& folder)
{
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    QVector<QByteArray> paths;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return paths;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            paths.append(prefix + entry->d_name);
    }
    ::closedir(dir);
    return paths;
}

int rawListing(const QString& folder)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    int entries = 0;
    while (::readdir(dir))
        ++entries;
    ::closedir(dir);
    return entries;
}

} // namespace bench
