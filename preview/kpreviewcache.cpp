#include "preview/kpreviewcache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <zlib.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A line that marks the file's last rewrite: the lines it left, so that the next rewrite
// waits until the file has doubled.
const char kMark[] = "#savrix-preview-cache\t2\t";
const char kWhole[] = "whole";

// Tabs and line ends would break the line: they, and the escape itself, are escaped.
QByteArray escaped(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r')
            out += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

QString unescaped(const QByteArray& text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

quint32 checksum(const char* data, int size)
{
    return quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data), uInt(size)));
}

// The rename of a rewrite lasts only once its folder is on the disk too.
void flushFolder(const QString& file)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(file)
#endif
}

} // namespace

KPreviewCache::KPreviewCache(const QString& file) : path(file) {}

quint64 KPreviewCache::keyOf(const QString& path, qint64 size, qint64 modified)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(path.toUtf8());
    hash.addData(reinterpret_cast<const char*>(&size), sizeof size);
    hash.addData(reinterpret_cast<const char*>(&modified), sizeof modified);
    const QByteArray digest = hash.result();
    quint64 key = 0;
    for (int i = 0; i < 8; ++i)
        key = (key << 8) | quint8(digest.at(i));
    return key;
}

bool KPreviewCache::stampOf(const QString& path, qint64* size, qint64* modified)
{
#ifdef Q_OS_UNIX
    // A plain stat: a local time made for each of many backups costs a zone look-up each.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *size = qint64(st.st_size);
    *modified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return true;
#else
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    *size = info.size();
    *modified = info.lastModified().toMSecsSinceEpoch();
    return true;
#endif
}

QByteArray KPreviewCache::lineOf(const Line& line)
{
    const QByteArray verdict =
        line.problem == KBackupPreview::NoProblem ? QByteArray(kWhole) : KBackupPreview::problemKey(line.problem).toUtf8();
    QByteArray text = QByteArray::number(line.key, 16).rightJustified(16, '0') + '\t' + verdict + '\t'
        + escaped(line.detail) + '\t' + QByteArray::number(line.size) + '\t' + QByteArray::number(line.modified)
        + '\t' + escaped(line.path);
    const quint32 sum = checksum(text.constData(), text.size());
    return text + '\t' + QByteArray::number(sum, 16).rightJustified(8, '0') + '\n';
}

bool KPreviewCache::parse(const QByteArray& text, Line* line)
{
    // Only a line written whole ends in a line end and matches its checksum.
    if (!text.endsWith('\n'))
        return false;
    const int sumAt = text.lastIndexOf('\t');
    if (sumAt < 0 || text.size() - sumAt != 10)
        return false;
    bool ok = false;
    const quint32 sum = text.mid(sumAt + 1, 8).toUInt(&ok, 16);
    if (!ok || sum != checksum(text.constData(), sumAt))
        return false;
    const QList<QByteArray> fields = text.left(sumAt).split('\t');
    if (fields.size() != 6 || fields.at(0).size() != 16)
        return false;
    line->key = fields.at(0).toULongLong(&ok, 16);
    if (!ok)
        return false;
    if (fields.at(1) == kWhole) {
        line->problem = KBackupPreview::NoProblem;
    } else {
        line->problem = KBackupPreview::problemFromKey(QString::fromUtf8(fields.at(1)));
        if (!KBackupPreview::isDamage(line->problem))
            return false;
    }
    line->detail = unescaped(fields.at(2));
    bool sizeOk = false;
    bool timeOk = false;
    line->size = fields.at(3).toLongLong(&sizeOk);
    line->modified = fields.at(4).toLongLong(&timeOk);
    line->path = unescaped(fields.at(5));
    return sizeOk && timeOk;
}

void KPreviewCache::remember(const Line& line)
{
    if (line.problem == KBackupPreview::NoProblem) {
        whole.insert(line.key);
        damaged.remove(line.key);
    } else {
        damaged.insert(line.key, {line.problem, line.detail});
        whole.remove(line.key);
    }
}

void KPreviewCache::load()
{
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    int lines = 0;
    int rewritten = 0;
    Line line;
    while (!file.atEnd()) {
        const QByteArray text = file.readLine();
        if (text.startsWith(kMark)) {
            rewritten = text.mid(int(sizeof kMark) - 1).trimmed().toInt();
            continue;
        }
        ++lines;
        if (parse(text, &line)) {
            const std::lock_guard<std::mutex> lock(mutex);
            remember(line);
        }
    }
    file.close();
    if (lines > qMax(kSlack, 2 * rewritten))
        compact();
}

void KPreviewCache::compact()
{
    // One process rewrites at a time; one that finds the lock taken leaves it to the other.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(0))
        return;
    QFile in(path);
    QSaveFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return;
    QSet<quint64> written;
    Line line;
    auto keep = [&](Line& l, bool checkFile) {
        if (written.contains(l.key))
            return;
        // A backup gone or changed since its line was written has no use for it.
        qint64 size = -1;
        qint64 modified = 0;
        if (checkFile && (!stampOf(l.path, &size, &modified) || size != l.size || modified != l.modified))
            return;
        // The verdict the cache holds for the key: the last line written for it.
        if (!find(l.key, &l.problem, &l.detail))
            return;
        written.insert(l.key);
        out.write(lineOf(l));
    };
    while (!in.atEnd()) {
        if (parse(in.readLine(), &line))
            keep(line, true);
    }
    const std::lock_guard<std::mutex> appending(mutex);
    // Lines this process's threads or another process appended meanwhile go along (those
    // written between here and the rename are lost: a verdict lost is found again).
    while (!in.atEnd()) {
        const QByteArray text = in.readLine();
        if (parse(text, &line) && !written.contains(line.key)) {
            written.insert(line.key);
            out.write(text);
        }
    }
    out.write(kMark + QByteArray::number(written.size()) + '\n');
    // The rewrite reaches the disk before it takes the old file's place (the save file sees
    // to that); the rename, once the folder does too.
    if (out.commit())
        flushFolder(path);
}

bool KPreviewCache::find(quint64 key, KBackupPreview::Problem* problem, QString* detail) const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return lookup(key, problem, detail);
}

bool KPreviewCache::lookup(quint64 key, KBackupPreview::Problem* problem, QString* detail) const
{
    if (whole.contains(key)) {
        *problem = KBackupPreview::NoProblem;
        detail->clear();
        return true;
    }
    const auto it = damaged.constFind(key);
    if (it == damaged.constEnd())
        return false;
    *problem = it.value().first;
    *detail = it.value().second;
    return true;
}

bool KPreviewCache::appendable()
{
    if (appender.isOpen()) {
#ifdef Q_OS_UNIX
        // Another process's rewrite put a new file in this one's place.
        struct stat opened;
        struct stat named;
        if (::fstat(appender.handle(), &opened) == 0
            && ::stat(QFile::encodeName(path).constData(), &named) == 0 && opened.st_ino == named.st_ino
            && opened.st_dev == named.st_dev)
            return true;
        appender.close();
#else
        return true;
#endif
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    appender.setFileName(path);
    // Unbuffered: each line goes to the file in one write, which appends it whole.
    return appender.open(QIODevice::Append | QIODevice::Unbuffered);
}

void KPreviewCache::store(const QString& file, qint64 size, qint64 modified, KBackupPreview::Problem problem,
                          const QString& detail)
{
    // Only what the check proves is kept: a backup left unread for its size is read again
    // next time, in case the limits changed.
    if (problem != KBackupPreview::NoProblem && !KBackupPreview::isDamage(problem))
        return;
    Line line;
    line.key = keyOf(file, size, modified);
    line.problem = problem;
    line.detail = detail;
    line.size = size;
    line.modified = modified;
    line.path = file;
    const std::lock_guard<std::mutex> lock(mutex);
    remember(line);
    if (!path.isEmpty() && appendable())
        appender.write(lineOf(line));
}
