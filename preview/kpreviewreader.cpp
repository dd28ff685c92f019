#include "preview/kpreviewreader.h"

#include "preview/kofficexmlreader.h"
#include "preview/kopendocumentreader.h"
#include "preview/kpdfreader.h"
#include "preview/kplaintextreader.h"
#include "preview/kpreviewlimits.h"
#include "preview/kzipcontainer.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::unique_ptr<QFile> KPreviewReader::openBackup(const QString& path)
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
        || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
#else
    if (!QFileInfo(path).isFile() || !file->open(QIODevice::ReadOnly))
        return nullptr;
#endif
    return file;
}

KBackupPreview KPreviewReader::read(const QString& path, Depth depth)
{
    const QFileInfo info(path);
    std::unique_ptr<QFile> file = openBackup(path);
    KBackupPreview preview;
    if (file) {
        preview = read(file.get(), depth);
    } else if (info.exists()) {
        preview.fail(KBackupPreview::NotReadable);
    }
    // A backup gone since the scan is no damaged one: whoever opens it hears it is gone.
    preview.size = info.size();
    preview.modified = info.lastModified();
    return preview;
}

KBackupPreview KPreviewReader::read(QIODevice* device, Depth depth)
{
    KBackupPreview preview;
    char head[1024];
    const qint64 got = device->peek(head, sizeof head);
    if (got < 0) {
        preview.fail(KBackupPreview::NotReadable);
        return preview;
    }
    const QByteArray start = QByteArray::fromRawData(head, int(got));
    if (start.startsWith("PK\x03\x04") || start.startsWith(QByteArray("PK\x05\x06", 4))) {
        KZipContainer zip(device);
        if (!zip.open()) {
            preview.kind = KBackupPreview::ZipArchive;
            preview.fail(KBackupPreview::BrokenDirectory);
        } else if (KOpenDocumentReader::recognise(zip)) {
            KOpenDocumentReader::read(zip, &preview, depth == Whole);
        } else if (KOfficeXmlReader::recognise(zip)) {
            KOfficeXmlReader::read(zip, &preview, depth == Whole);
        }
        return preview;
    }
    if (KPdfReader::recognise(head, int(got))) {
        KPdfReader::read(device, &preview);
        return preview;
    }
    const QByteArray text = device->read(KPreviewLimits::current().textBytes);
    KPlainTextReader::read(text, device->atEnd(), &preview);
    return preview;
}
