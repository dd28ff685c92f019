#pragma once

#include <QString>

// The state texts that the stand-in's drives report for each file of an upload.
namespace orbalis::drivestatus {
inline const QString kQueue = QStringLiteral("queue/");
inline const QString kUploading = QStringLiteral("uploading/");
inline const QString kOk = QStringLiteral("ok");
inline const QString kCancelled = QStringLiteral("cancel");
inline const QString kUnknown = QStringLiteral("error/unknown");

inline bool isActive(const QString& status)
{
    return status.startsWith(kQueue) || status.startsWith(kUploading);
}
}
