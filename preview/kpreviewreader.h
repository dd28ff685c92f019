#pragma once

#include "preview/kbackuppreview.h"

#include <QString>

#include <atomic>
#include <memory>

class QFile;
class QIODevice;

// Reads one backup copy by its content, whatever its name says: Office Open XML,
// OpenDocument, PDF, plain text; anything else is of unknown kind, never an error. Only
// reads: the file is opened read-only, its access time kept where the system allows.
class KPreviewReader
{
public:
    enum Depth {
        Text,  // what the card shows: kind, counts, first lines, words
        Whole, // that, and every part of the file read and checked
        Check, // every part read and checked, no text: damaged or whole, and the kind
    };

    // stop: polled while the file is read; once set, the read ends with stopped set.
    static KBackupPreview read(const QString& path, Depth depth = Whole,
                               const std::atomic_bool* stop = nullptr);
    // The same for an open, seekable device (size and time stay unknown).
    static KBackupPreview read(QIODevice* device, Depth depth = Whole,
                               const std::atomic_bool* stop = nullptr);

    // The file opened for reading without changing its access time where permitted (the
    // owner or a privileged user); null when it cannot be opened or is no regular file.
    // size and modified (milliseconds since the epoch) tell what was opened.
    static std::unique_ptr<QFile> openBackup(const QString& path, qint64* size = nullptr,
                                             qint64* modified = nullptr);
};
