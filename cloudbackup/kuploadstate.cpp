#include "cloudbackup/kuploadstate.h"

KUploadFileState parseUploadState(const QString& status, int lastProgress)
{
    static const QLatin1String ok("ok");
    static const QLatin1String uploading("uploading/");
    static const QLatin1String queued("queue/");
    KUploadFileState result;
    if (status == ok) {
        result.state = UploadDone;
        result.progress = 100;
    } else if (status.startsWith(uploading)) {
        result.state = UploadActive;
        bool isNumber = false;
        const int value = status.midRef(uploading.size()).toInt(&isNumber);
        result.progress = isNumber ? qBound(0, value, 100) : 0;
    } else if (status.startsWith(queued)) {
        result.state = UploadActive;
        result.progress = 0;
    } else {
        result.state = UploadFailed;
        result.progress = qBound(0, lastProgress, 100);
    }
    return result;
}
