// Feeds arbitrary archives to the OpenDocument reader, read whole: it ends
// within its limits and says why it could not read what it could not.

#include "previewcheck.h"
#include "preview/kopendocumentreader.h"
#include "preview/kzipcontainer.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    KZipContainer zip(&buffer);
    if (!zip.open())
        return 0;
    KBackupPreview preview;
    KOpenDocumentReader::read(zip, &preview, true);
    previewcheck::check(preview, bytes);
    return 0;
}
