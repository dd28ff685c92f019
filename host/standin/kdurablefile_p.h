#pragma once

// File steps that survive a crash or power loss at any moment, used by the start-up move
// of old backups and by the editors' stand-in. Each returns 0 or an errno value; nothing
// here throws or prints.

#include <QString>
#include <QStringList>

namespace orbalis {
namespace durable {

// Names of the regular files directly in dir (no links, no folders); an errno value when
// dir cannot be listed.
int listFiles(const QString& dir, QStringList* names);

// Copies from to a new file to (created or truncated) with from's times, flushes it to
// disk and checks that it holds as many bytes as from had. On failure to is removed again.
int copyFlushed(const QString& from, const QString& to);

// The same without the flush, for copies that syncFileSystem() flushes together; on
// systems without such a flush it flushes each copy itself.
int copyUnflushed(const QString& from, const QString& to);

// Flushes every file written to the file system that holds dir.
int syncFileSystem(const QString& dir);

// Renames from to to, failing with EEXIST instead of replacing an existing to, and with
// EXDEV when the two lie on different file systems.
int renameNoReplace(const QString& from, const QString& to);

// Flushes a folder's entries (names created, renamed or removed) to disk.
int syncFolder(const QString& dir);

int removeFile(const QString& path);

// Whether two files hold the same bytes; false when either cannot be read.
bool sameContent(const QString& a, const QString& b);

// The errors that mean "no room left on the target".
bool isNoSpace(int error);

QString errorText(int error);

}
}
