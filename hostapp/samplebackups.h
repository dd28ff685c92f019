#pragma once

#include <QDateTime>
#include <QString>

// Sample backup copies of the three kinds the editors write, so that the demo has
// something to list: real documents that savrix-samplegen made at build time (several
// versions of each, one damaged), found beside the executable in sample-documents/. Names follow the backup scheme:
// <base>.<docext>.<32-character id>.<17-digit local stamp>.<ovix|grix|pptx>
namespace samplebackups {
// Whether the folder already holds a backup copy of any kind.
bool hasBackups(const QString& dir);
// Writes a few dozen backups dated within the 100 days before now, several on one day for
// some documents. Returns how many were written, or -1 when the folder cannot be written.
int write(const QString& dir, const QDateTime& now);
}
