#include "preview/kzipcontainer.h"

#include "preview/kpreviewlimits.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <QIODevice>

struct KZipContainer::Private
{
    explicit Private(QIODevice* device) : zip(device) {}
    QuaZip zip;
};

KZipContainer::KZipContainer(QIODevice* device) : d(std::make_unique<Private>(device))
{
    d->zip.setAutoClose(false);
}

KZipContainer::~KZipContainer()
{
    if (d->zip.isOpen())
        d->zip.close();
}

bool KZipContainer::open()
{
    if (!d->zip.open(QuaZip::mdUnzip))
        return false;
    if (d->zip.getEntriesCount() > KPreviewLimits::current().members)
        return false;
    for (bool more = d->zip.goToFirstFile(); more; more = d->zip.goToNextFile())
        memberNames.append(d->zip.getCurrentFileName());
    // A walk that ends on anything but the end of the list met a broken entry.
    if (d->zip.getZipError() != UNZ_OK)
        return false;
    return memberNames.size() == d->zip.getEntriesCount();
}

KZipContainer::Result KZipContainer::read(const QString& name, QByteArray* data)
{
    if (!memberNames.contains(name) || !d->zip.setCurrentFile(name, QuaZip::csSensitive))
        return Missing;
    return readCurrent(data);
}

KZipContainer::Result KZipContainer::readCurrent(QByteArray* data)
{
    data->clear();
    QuaZipFileInfo64 info;
    if (!d->zip.getCurrentFileInfo(&info))
        return Broken;
    if (info.isEncrypted())
        return Encrypted;
    // The declared sizes bound what the library unpacks; they are checked before any work.
    const KPreviewLimits& limits = KPreviewLimits::current();
    const qint64 declared = qint64(info.uncompressedSize);
    if (declared > limits.ratioFloor
        && declared / qMax<qint64>(1, qint64(info.compressedSize)) > limits.ratio)
        return Suspicious;
    if (declared > limits.memberBytes || unpacked + declared > limits.archiveBytes)
        return TooLarge;

    QuaZipFile file(&d->zip);
    if (!file.open(QIODevice::ReadOnly))
        return Broken;
    data->resize(int(declared));
    qint64 got = 0;
    while (got < declared) {
        const qint64 n = file.read(data->data() + got, declared - got);
        if (n <= 0)
            break;
        got += n;
    }
    // One byte more than declared means the entry lies about its size.
    char extra = 0;
    const bool longer = got == declared && file.read(&extra, 1) > 0;
    file.close();
    unpacked += got;
    if (got < declared || longer)
        return Broken;
    if (file.getZipError() == UNZ_CRCERROR)
        return BadChecksum;
    if (file.getZipError() != UNZ_OK)
        return Broken;
    return Ok;
}

bool KZipContainer::readAll(
    const std::function<bool(const QString&, Result, const QByteArray&)>& visit)
{
    QByteArray data;
    int index = 0;
    for (bool more = d->zip.goToFirstFile(); more; more = d->zip.goToNextFile(), ++index) {
        const QString name = index < memberNames.size() ? memberNames.at(index) : QString();
        const Result result = readCurrent(&data);
        if (!visit(name, result, data))
            return true;
    }
    return d->zip.getZipError() == UNZ_OK;
}
