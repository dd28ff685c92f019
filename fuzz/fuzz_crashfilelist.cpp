// Feeds arbitrary paths of the suite's crash file list to the row parser: an accepted
// name always gives a document name, a valid time and the file itself.

#include "crashrecover/kcrashfilelist.h"
#include "fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzzcheck::text(data, size);
    crashfiles::Row row;
    const bool parsed = crashfiles::parseBackupName(path, &row);
    if (!parsed) {
        fuzzcheck::check(row.fileName.isEmpty() && row.sizeSource.isEmpty(), "refused row untouched", path);
        return 0;
    }
    fuzzcheck::check(!row.fileName.isEmpty(), "document name", path);
    fuzzcheck::check(row.sizeSource == path, "size read from the file itself", path);
    fuzzcheck::check(row.backupTime.isValid(), "valid time", path);
    fuzzcheck::check(!crashfiles::timeText(row.backupTime).isEmpty(), "time shown", path);
    return 0;
}
