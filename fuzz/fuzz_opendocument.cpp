// Feeds arbitrary archives to the OpenDocument reader, read whole and checked
// alone: it ends within its limits and says why it could not read what it could not.

#include "previewcheck.h"
#include "preview/kopendocumentreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return previewcheck::checkArchive<KOpenDocumentReader>(data, size);
}
