// Feeds arbitrary archives to the Office Open XML reader, read whole and checked
// alone: it ends within its limits and says why it could not read what it could not.

#include "previewcheck.h"
#include "preview/kofficexmlreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return previewcheck::checkArchive<KOfficeXmlReader>(data, size);
}
