#pragma once

#include <QString>

// How the host reports one file of a batch upload, read into a state and a percentage.
enum KUploadState { UploadDone = 0, UploadActive = 1, UploadFailed = 2 };

// One file an ended upload did not store, and why: the host's failure report (empty when
// the host stopped naming the file), a cancel, or a name that could not be sent.
struct KUploadFailedFile
{
    enum Why { Reported, Cancelled, UnsendableName };
    QString path;
    Why why = Reported;
    QString report;
};

struct KUploadFileState
{
    int state = UploadActive;
    int progress = 0; // 0 to 100
};

// One status text of a "getBatchUploadFileListState" reply: "ok" is done; "uploading/N" is
// active at N percent (0 when N is no number, clamped to 0-100); "queue/..." is active at
// 0; anything else, an empty text included, has failed and keeps lastProgress.
KUploadFileState parseUploadState(const QString& status, int lastProgress);
