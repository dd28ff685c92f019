// Feeds arbitrary bytes to the plain-text reader: text or not, it never fails, and the text
// it takes has no NUL in it.

#include "previewcheck.h"
#include "preview/kplaintextreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    KBackupPreview preview;
    const bool text = KPlainTextReader::read(bytes, true, &preview);
    previewcheck::check(preview, bytes);
    fuzzcheck::check(text || preview.lines.isEmpty(), "no lines from what is not text",
                     QString::fromLatin1(bytes.left(200).toHex()));
    fuzzcheck::check(!bytes.contains('\0') || bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff") || !text,
                     "NUL only in UTF-16", QString::fromLatin1(bytes.left(200).toHex()));
    return 0;
}
