#include "preview/kpreviewreader.h"

#include "preview/kofficexmlreader.h"
#include "preview/kopendocumentreader.h"
#include "preview/kpdfreader.h"
#include "preview/kplaintextreader.h"
#include "preview/kpreviewlimits.h"
#include "preview/kreadwindow.h"
#include "preview/kzipcontainer.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::unique_ptr<QFile> KPreviewReader::openBackup(const QString& path, qint64* size, qint64* modified)
{
    auto file = std::make_unique<QFile>(path);
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that a FIFO in the folder cannot hold the reader at open().
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
#ifdef O_NOATIME
    int fd = ::open(name.constData(), flags | O_NOATIME);
    // Only the file's owner or a privileged user may keep the access time.
    if (fd < 0 && errno == EPERM)
        fd = ::open(name.constData(), flags);
#else
    int fd = ::open(name.constData(), flags);
#endif
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        // Unbuffered: the readers read in pieces of their own size.
        || !file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    if (size)
        *size = qint64(st.st_size);
    if (modified)
        *modified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
#else
    const QFileInfo info(path);
    if (!info.isFile() || !file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    if (size)
        *size = info.size();
    if (modified)
        *modified = info.lastModified().toMSecsSinceEpoch();
#endif
    return file;
}

KBackupPreview KPreviewReader::read(const QString& path, Depth depth, const std::atomic_bool* stop)
{
    qint64 size = -1;
    qint64 modified = 0;
    std::unique_ptr<QFile> file = openBackup(path, &size, &modified);
    KBackupPreview preview;
    if (file) {
        preview = read(file.get(), depth, stop);
        preview.size = size;
        preview.modified = QDateTime::fromMSecsSinceEpoch(modified);
        return preview;
    }
    // A backup gone since the scan is no damaged one: whoever opens it hears it is gone.
    const QFileInfo info(path);
    if (info.exists())
        preview.fail(KBackupPreview::NotReadable);
    preview.size = info.size();
    preview.modified = info.lastModified();
    return preview;
}

KBackupPreview KPreviewReader::read(QIODevice* device, Depth depth, const std::atomic_bool* stop)
{
    KBackupPreview preview;
    // One window serves the look at the head and the zip library: a small backup is read
    // in one piece.
    KReadWindow window(device);
    char head[1024];
    const qint64 got = window.read(0, head, sizeof head);
    if (got < 0) {
        preview.fail(KBackupPreview::NotReadable);
        return preview;
    }
    const QByteArray start = QByteArray::fromRawData(head, int(got));
    const bool text = depth != Check;
    if (start.startsWith("PK\x03\x04") || start.startsWith(QByteArray("PK\x05\x06", 4))) {
        KZipContainer zip(&window);
        zip.setStop(stop);
        if (!zip.open()) {
            preview.kind = KBackupPreview::ZipArchive;
            preview.fail(KBackupPreview::BrokenDirectory);
        } else if (KOpenDocumentReader::recognise(zip)) {
            KOpenDocumentReader::read(zip, &preview, depth != Text, text);
        } else if (KOfficeXmlReader::recognise(zip)) {
            KOfficeXmlReader::read(zip, &preview, depth != Text, text);
        }
        return preview;
    }
    if (!device->seek(0)) {
        preview.fail(KBackupPreview::NotReadable);
        return preview;
    }
    if (KPdfReader::recognise(head, int(got))) {
        // The check reads the first pages too: the library finds a broken cross-reference
        // table only when it fetches their objects.
        KPdfReader::read(device, &preview);
        if (!text) {
            preview.lines.clear();
            preview.words.clear();
        }
        return preview;
    }
    const QByteArray bytes = device->read(KPreviewLimits::current().textBytes);
    KPlainTextReader::read(bytes, device->atEnd(), &preview, text);
    return preview;
}
