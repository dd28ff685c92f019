// Feeds arbitrary bytes after a PDF header to the PDF reader: it ends, with its pages
// bounded, and says why it could not read what it could not.

#include "previewcheck.h"
#include "preview/kpdfreader.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = QByteArray("%PDF-1.4\n") + QByteArray(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    KBackupPreview preview;
    KPdfReader::read(&buffer, &preview);
    previewcheck::check(preview, bytes);
    return 0;
}
