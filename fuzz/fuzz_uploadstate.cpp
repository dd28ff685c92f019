// Feeds arbitrary status texts of an upload reply to the state parser: the percentage is
// always 0 to 100, only "ok" is done, and a failure keeps the last percentage.

#include "cloudbackup/kuploadstate.h"
#include "fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte is the percentage reached before, the rest the status text.
    const int last = int(data[0]) - 20;
    const QString status = fuzzcheck::text(data + 1, size - 1);
    const KUploadFileState state = parseUploadState(status, last);
    fuzzcheck::check(state.progress >= 0 && state.progress <= 100, "progress in range", status);
    fuzzcheck::check((state.state == UploadDone) == (status == QLatin1String("ok")), "only ok is done", status);
    if (state.state == UploadFailed) {
        fuzzcheck::check(!status.startsWith(QLatin1String("uploading/")) && !status.startsWith(QLatin1String("queue/")),
                         "active texts do not fail", status);
        fuzzcheck::check(state.progress == qBound(0, last, 100), "failure keeps the last percentage", status);
    } else {
        fuzzcheck::check(state.state == UploadDone || state.state == UploadActive, "known state", status);
    }
    return 0;
}
