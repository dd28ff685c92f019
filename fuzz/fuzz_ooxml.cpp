// Feeds arbitrary archives to the Office Open XML reader, read whole and checked
// alone: it ends within its limits and says why it could not read what it could not.

#include "previewcheck.h"
#include "preview/kofficexmlreader.h"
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
    KOfficeXmlReader::read(zip, &preview, true);
    previewcheck::check(preview, bytes);
    // The check alone, as the background check reads a backup: no text.
    buffer.seek(0);
    KZipContainer again(&buffer);
    if (!again.open())
        return 0;
    KBackupPreview checked;
    KOfficeXmlReader::read(again, &checked, true, false);
    previewcheck::check(checked, bytes);
    fuzzcheck::check(checked.lines.isEmpty() && checked.words.isEmpty(), "no text from the check",
                     QString::fromLatin1(bytes.left(200).toHex()));
    return 0;
}
