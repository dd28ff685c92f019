#include "kdurablefile_p.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#ifdef __linux__
#include <sys/sendfile.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#endif

namespace orbalis {
namespace durable {

namespace {
constexpr qint64 kChunk = 256 * 1024;

// Read without the lock on every call: a run without a trace takes no lock.
std::atomic<bool> g_tracing{false};

bool tracing()
{
    return g_tracing.load(std::memory_order_acquire);
}

std::mutex& traceLock()
{
    static std::mutex lock;
    return lock;
}

SyncTrace& trace()
{
    static SyncTrace hook;
    return hook;
}

// 0 to go on with the step, else the error the trace fails it with.
int traced(Sync step, const QString& path)
{
    if (!tracing())
        return 0;
    std::lock_guard<std::mutex> hold(traceLock());
    return trace() ? trace()(step, path) : 0;
}
}

namespace {
constexpr ushort kRawFirst = 0xDC80;
constexpr ushort kRawLast = 0xDCFF;

// Length of the valid UTF-8 sequence at data[i], or 0.
int utf8Length(const QByteArray& data, int i)
{
    const uchar lead = uchar(data.at(i));
    int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > data.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((uchar(data.at(i + k)) & 0xC0) != 0x80)
            return 0;
    }
    // Overlong forms, surrogates and values past U+10FFFF are no text either.
    return QString::fromUtf8(data.constData() + i, length).toUtf8() == data.mid(i, length) ? length : 0;
}
}

QString nameFromBytes(const QByteArray& bytes)
{
    const QString plain = QFile::decodeName(bytes);
    if (QFile::encodeName(plain) == bytes)
        return plain;
    QString name;
    for (int i = 0; i < bytes.size();) {
        const int length = utf8Length(bytes, i);
        if (length > 0) {
            name += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        } else {
            name += QChar(ushort(kRawFirst + uchar(bytes.at(i)) - 0x80));
            ++i;
        }
    }
    return name;
}

bool hasRawBytes(const QString& name)
{
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.unicode() >= kRawFirst && c.unicode() <= kRawLast;
    });
}

QByteArray bytesFromName(const QString& name)
{
    if (!hasRawBytes(name))
        return QFile::encodeName(name);
    QByteArray bytes;
    QString run;
    for (const QChar c : name) {
        if (c.unicode() >= kRawFirst && c.unicode() <= kRawLast) {
            bytes += run.toUtf8();
            run.clear();
            bytes += char(c.unicode() - kRawFirst + 0x80);
        } else {
            run += c;
        }
    }
    return bytes + run.toUtf8();
}

namespace {
constexpr int kNameMax = 255;
constexpr int kDigestLength = 16;
}

QString temporaryName(const QString& name, const QString& suffix)
{
    const QString whole = QLatin1Char('.') + name + suffix;
    if (bytesFromName(whole).size() <= kNameMax)
        return whole;
    const QString tail = QLatin1Char('~')
        + QString::fromLatin1(QCryptographicHash::hash(bytesFromName(name), QCryptographicHash::Sha1)
                                  .toHex()
                                  .left(kDigestLength))
        + suffix;
    QString start = name;
    while (!start.isEmpty() && bytesFromName(QLatin1Char('.') + start + tail).size() > kNameMax)
        start.chop(start.size() > 1 && start.at(start.size() - 1).isLowSurrogate()
                           && start.at(start.size() - 2).isHighSurrogate()
                       ? 2
                       : 1); // a pair goes whole; a byte carried as U+DCxx is one of its own
    return QLatin1Char('.') + start + tail;
}

bool isTemporaryName(const QString& fileName, const QString& suffix,
                     const std::function<bool(const QString&)>& isOriginal, QString* original)
{
    if (!fileName.startsWith(QLatin1Char('.')) || !fileName.endsWith(suffix))
        return false;
    const QString inner = fileName.mid(1, fileName.size() - 1 - suffix.size());
    if (isOriginal(inner)) {
        if (original)
            *original = inner;
        return true;
    }
    const int tilde = inner.size() - kDigestLength - 1;
    if (tilde < 0 || inner.at(tilde) != QLatin1Char('~') || bytesFromName(fileName).size() < kNameMax - 4)
        return false;
    const QString digest = inner.mid(tilde + 1);
    for (const QChar c : digest) {
        if (!c.isDigit() && (c < QLatin1Char('a') || c > QLatin1Char('f')))
            return false;
    }
    if (original)
        *original = inner.left(tilde);
    return true;
}

void setSyncTrace(SyncTrace hook)
{
    std::lock_guard<std::mutex> hold(traceLock());
    g_tracing.store(bool(hook), std::memory_order_release);
    trace() = std::move(hook);
}

#ifndef _WIN32

namespace {

QByteArray native(const QString& path)
{
    return bytesFromName(path);
}

// A descriptor closed on every way out.
struct Fd
{
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release()
    {
        const int value = fd;
        fd = -1;
        return ::close(value) == 0 ? 0 : errno;
    }
};

int writeAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= written;
    }
    return 0;
}

// What fd is open on, as the system names it (a file renamed or linked meanwhile
// included); fallback where it cannot tell.
QString openName(int fd, const QString& fallback)
{
#ifdef __linux__
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(link, target.data(), size_t(target.size()));
    if (length > 0 && length < target.size())
        return nameFromBytes(target.left(int(length)));
#endif
    return fallback;
}

// Every flush of a file or a folder is this one call, which the trace sees as it is made.
int flushDescriptor(int fd, const QString& path)
{
    if (tracing()) {
        struct stat st;
        const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        if (const int error = traced(folder ? Sync::FlushFolder : Sync::FlushFile, openName(fd, path)))
            return error;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

int copyOpen(int in, int out, qint64 size, qint64* copied)
{
    *copied = 0;
#ifdef __linux__
    // In the kernel, without a round trip through a buffer; the last call that returns
    // nothing shows that the file did not grow meanwhile.
    for (qint64 want = size > 0 ? size : kChunk;;) {
        const ssize_t sent = ::sendfile(out, in, nullptr, size_t(want));
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if ((errno == EINVAL || errno == ENOSYS) && *copied == 0)
                break; // a file system that cannot: the buffered copy below
            return errno;
        }
        if (sent == 0)
            return 0;
        *copied += sent;
        want = kChunk;
    }
#else
    Q_UNUSED(size)
#endif
    // One buffer per thread: a fresh one per file would be cleared for every small backup.
    thread_local std::vector<char> buffer(static_cast<size_t>(kChunk));
    *copied = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        if (const int error = writeAll(out, buffer.data(), got))
            return error;
        *copied += got;
    }
}

}

int listFiles(const QString& dir, QStringList* names)
{
    DIR* handle = ::opendir(native(dir).constData());
    if (!handle)
        return errno;
    errno = 0;
    while (const dirent* entry = ::readdir(handle)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            regular = ::fstatat(::dirfd(handle), name, &st, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG(st.st_mode);
        }
        if (regular)
            names->append(nameFromBytes(QByteArray(name)));
        errno = 0;
    }
    const int error = errno;
    ::closedir(handle);
    return error;
}

namespace {
Identity identityFrom(const struct stat& st)
{
    Identity identity;
    identity.device = quint64(st.st_dev);
    identity.inode = quint64(st.st_ino);
    identity.size = qint64(st.st_size);
    identity.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return identity;
}

int fileIdentity(int fd, Identity* identity)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return errno;
    *identity = identityFrom(st);
    return 0;
}

int copyFile(const QString& from, const QString& to, bool flush, SourceCheck check, Identity* sourceOut,
             Identity* copyOut)
{
    const QByteArray source = native(from);
    // Reading a backup to move it is no use of it: its access time stays.
#ifdef O_NOATIME
    Fd in(::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOATIME));
    if (in.fd < 0 && errno == EPERM)
        in.fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
#else
    Fd in(::open(source.constData(), O_RDONLY | O_CLOEXEC));
#endif
    if (in.fd < 0)
        return errno;
    struct stat original;
    if (::fstat(in.fd, &original) != 0)
        return errno;
    const QByteArray target = native(to);
    // Never into an existing file: on a folder that ignores case another copy's
    // temporary may answer to this name.
    Fd out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.fd < 0)
        return errno;
    qint64 copied = 0;
    int error = copyOpen(in.fd, out.fd, original.st_size, &copied);
    // A moved file keeps its times, as a rename would.
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    if (!error && ::futimens(out.fd, times) != 0)
        error = errno;
    if (!error && flush)
        error = flushDescriptor(out.fd, to);
    // A source that grew or shrank under the copy.
    if (!error && copied != original.st_size)
        error = EIO;
    // Or that was written to in place: its times moved on.
    Identity after;
    if (!error)
        error = fileIdentity(in.fd, &after);
    const Identity before = identityFrom(original);
    if (!error && !(check == SourceCheck::DataChange ? after.sameData(before) : after.sameVersion(before)))
        error = kChanged;
    Identity copy;
    if (!error)
        error = fileIdentity(out.fd, &copy);
    if (!error)
        error = out.release();
    if (error) {
        ::unlink(target.constData());
        return error;
    }
    if (sourceOut)
        *sourceOut = identityFrom(original);
    if (copyOut)
        *copyOut = copy;
    return 0;
}
}

bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0;
}

int identityOf(const QString& path, Identity* identity, bool follow)
{
    struct stat st;
    const QByteArray name = native(path);
    if ((follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        return errno;
    *identity = identityFrom(st);
    return 0;
}

int copyFlushed(const QString& from, const QString& to, Identity* source, Identity* copy, SourceCheck check)
{
    return copyFile(from, to, true, check, source, copy);
}

int copyUnflushed(const QString& from, const QString& to, Identity* source, Identity* copy, SourceCheck check)
{
#ifdef __linux__
    return copyFile(from, to, false, check, source, copy);
#else
    return copyFile(from, to, true, check, source, copy);
#endif
}

int flushFile(int fd, const QString& path)
{
    return flushDescriptor(fd, path);
}

int syncFileSystem(const QString& dir)
{
#ifdef __linux__
    Fd fd(::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.fd < 0)
        return errno;
    if (tracing()) {
        if (const int error = traced(Sync::FlushFileSystem, openName(fd.fd, dir)))
            return error;
    }
    if (::syncfs(fd.fd) != 0)
        return errno;
    return fd.release();
#else
    Q_UNUSED(dir)
    return 0;
#endif
}

int renameNoReplace(const QString& from, const QString& to)
{
    if (const int error = traced(Sync::Rename, to))
        return error;
    const QByteArray source = native(from);
    const QByteArray target = native(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
#endif
    // File systems without the flag: a hard link fails on an existing name.
    if (::link(source.constData(), target.constData()) == 0)
        return ::unlink(source.constData()) == 0 ? 0 : errno;
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS)
        return errno;
    // No hard links either (FAT): look first, accepting the small race.
    struct stat st;
    if (::lstat(target.constData(), &st) == 0)
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

int syncFolder(const QString& dir)
{
    Fd fd(::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.fd < 0)
        return errno;
    // Some file systems cannot flush a folder on its own (EINVAL): their entries go with the files.
    const int error = flushDescriptor(fd.fd, dir);
    if (error && error != EINVAL)
        return error;
    return fd.release();
}

int removeFile(const QString& path)
{
    return ::unlink(native(path).constData()) == 0 ? 0 : errno;
}

int createEmpty(const QString& path)
{
    Fd fd(::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    return fd.fd < 0 ? errno : fd.release();
}

bool sameContent(const QString& a, const QString& b, Identity* aIdentity, Identity* bIdentity)
{
    // A link named like a backup is no second copy of it, whatever it leads to.
    Fd first(::open(native(a).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    Fd second(::open(native(b).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat sa;
    struct stat sb;
    if (first.fd < 0 || second.fd < 0 || ::fstat(first.fd, &sa) != 0 || ::fstat(second.fd, &sb) != 0
        || sa.st_size != sb.st_size)
        return false;
    // One file under two names (a bind mount, a hard link) is no second copy of it.
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return false;
    if (aIdentity)
        *aIdentity = identityFrom(sa);
    if (bIdentity)
        *bIdentity = identityFrom(sb);
    std::vector<char> left(static_cast<size_t>(kChunk));
    std::vector<char> right(static_cast<size_t>(kChunk));
    for (;;) {
        const ssize_t got = ::read(first.fd, left.data(), left.size());
        if (got < 0)
            return false;
        ssize_t have = 0;
        while (have < got) {
            const ssize_t part = ::read(second.fd, right.data() + have, size_t(got - have));
            if (part <= 0)
                return false;
            have += part;
        }
        if (got == 0) {
            char extra;
            return ::read(second.fd, &extra, 1) == 0;
        }
        if (std::memcmp(left.data(), right.data(), size_t(got)) != 0)
            return false;
    }
}

#else // _WIN32

namespace {
int fileError(const QFile& file)
{
    switch (file.error()) {
    case QFileDevice::NoError:
        return 0;
    case QFileDevice::ResourceError:
        return ENOSPC;
    case QFileDevice::PermissionsError:
        return EACCES;
    case QFileDevice::OpenError:
        return file.exists() ? EACCES : ENOENT;
    default:
        return EIO;
    }
}
}

int listFiles(const QString& dir, QStringList* names)
{
    const QFileInfo info(dir);
    if (!info.exists())
        return ENOENT;
    if (!info.isDir())
        return ENOTDIR;
    if (!info.isReadable())
        return EACCES;
    *names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    return 0;
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

int identityOf(const QString& path, Identity* identity, bool)
{
    const QFileInfo info(path);
    if (!info.exists())
        return ENOENT;
    // No inode numbers through Qt here: the resolved path stands for the file.
    identity->device = 0;
    identity->inode = qHash(info.canonicalFilePath().toLower());
    identity->size = info.size();
    identity->modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    identity->changedNs = info.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
    return 0;
}

int flushFile(int fd, const QString& path)
{
    if (tracing()) {
        if (const int error = traced(Sync::FlushFile, path))
            return error;
    }
    return _commit(fd) == 0 ? 0 : errno;
}

int copyFlushed(const QString& from, const QString& to, Identity* source, Identity* copy, SourceCheck check)
{
    Identity before;
    if (const int error = identityOf(from, &before))
        return error;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return fileError(in);
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fileError(out);
    const qint64 size = in.size();
    int error = 0;
    while (!error && !in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (in.error() != QFileDevice::NoError || out.write(chunk) != chunk.size())
            error = in.error() != QFileDevice::NoError ? fileError(in) : fileError(out);
    }
    if (!error && !out.flush())
        error = fileError(out) ? fileError(out) : EIO;
    if (!error)
        error = flushFile(out.handle(), to);
    if (!error && out.size() != size)
        error = EIO;
    if (!error)
        out.setFileTime(in.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
    out.close();
    Identity after;
    if (!error && (identityOf(from, &after) != 0
                   || !(check == SourceCheck::DataChange ? after.sameData(before) : after.sameVersion(before))))
        error = kChanged;
    if (error) {
        QFile::remove(to);
        return error;
    }
    if (source)
        *source = before;
    if (copy)
        identityOf(to, copy);
    return 0;
}

int copyUnflushed(const QString& from, const QString& to, Identity* source, Identity* copy, SourceCheck check)
{
    return copyFlushed(from, to, source, copy, check);
}

int syncFileSystem(const QString&)
{
    // Each copy was flushed on its own.
    return 0;
}

int renameNoReplace(const QString& from, const QString& to)
{
    if (const int error = traced(Sync::Rename, to))
        return error;
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_WRITE_THROUGH))
        return 0;
    switch (GetLastError()) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    default:
        return EIO;
    }
}

int syncFolder(const QString&)
{
    // Folder entries are journaled with the moves themselves (MOVEFILE_WRITE_THROUGH).
    return 0;
}

int removeFile(const QString& path)
{
    QFile file(path);
    return file.remove() ? 0 : fileError(file);
}

int createEmpty(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ? 0 : fileError(file);
}

bool sameContent(const QString& a, const QString& b, Identity* aIdentity, Identity* bIdentity)
{
    Identity left;
    Identity right;
    if (QFileInfo(a).isSymLink() || QFileInfo(b).isSymLink() || identityOf(a, &left) != 0
        || identityOf(b, &right) != 0 || left.sameFile(right))
        return false;
    if (aIdentity)
        *aIdentity = left;
    if (bIdentity)
        *bIdentity = right;
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly)
        || first.size() != second.size())
        return false;
    while (!first.atEnd()) {
        if (first.read(kChunk) != second.read(kChunk))
            return false;
    }
    return second.atEnd();
}

#endif

bool isNoSpace(int error)
{
    return error == ENOSPC
#ifdef EDQUOT
        || error == EDQUOT
#endif
        ;
}

QString errorText(int error)
{
    if (error == kChanged)
        return QStringLiteral("changed while it was copied");
    return QString::fromLocal8Bit(std::strerror(error));
}

}
}
