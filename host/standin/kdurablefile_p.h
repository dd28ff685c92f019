#pragma once

// File steps that survive a crash or power loss at any moment, used by the start-up move
// of old backups and by the editors' stand-in. Each returns 0 or an errno value; nothing
// here throws or prints.

#include "orbalis_global.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace orbalis {
namespace durable {

// The system calls that decide whether a write survives a power loss, in the order they happen.
enum class Sync { FlushFile, FlushFileSystem, FlushFolder, Rename };
// Tests: sees each of those calls as it is made, with the file or folder it is made on as
// the system names it (from any thread, one at a time); an answer other than 0 fails the
// call with that errno value instead of making it. An empty trace removes it.
using SyncTrace = std::function<int(Sync step, const QString& path)>;
ORBALIS_EXPORT void setSyncTrace(SyncTrace trace);

// File names as the system holds them. Bytes that are no valid text are carried as the
// code points U+DC80 to U+DCFF, so that every name listed can be named again; the
// functions here take such names.
ORBALIS_EXPORT QString nameFromBytes(const QByteArray& bytes);
ORBALIS_EXPORT QByteArray bytesFromName(const QString& name);
// Whether the name holds bytes that are no valid text.
ORBALIS_EXPORT bool hasRawBytes(const QString& name);

// The hidden name under which a writer makes name before renaming it into place:
// ".<name><suffix>", or, where that would pass the 255 bytes a file system allows in a
// name, the start of name, "~" and a digest of the whole name.
QString temporaryName(const QString& name, const QString& suffix);
// Whether fileName is what temporaryName() makes of some name with that suffix for which
// isOriginal holds (any cut name counts). original receives the name, or its start.
bool isTemporaryName(const QString& fileName, const QString& suffix,
                     const std::function<bool(const QString&)>& isOriginal, QString* original = nullptr);

// Whether anything (a link too) is at path.
bool exists(const QString& path);

// Names of the regular files directly in dir (no links, no folders); an errno value when
// dir cannot be listed.
int listFiles(const QString& dir, QStringList* names);

// What tells one file and one version of it from another: the same device and inode
// is the same file whatever the path (bind mounts, links); a write or a rename onto it
// changes its size or times.
struct Identity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool isValid() const { return size >= 0; }
    bool sameFile(const Identity& other) const
    {
        return isValid() && other.isValid() && device == other.device && inode == other.inode;
    }
    // The same bytes as far as the system tells: an unlink, a rename or a new link of the
    // file change only its ctime.
    bool sameData(const Identity& other) const
    {
        return sameFile(other) && size == other.size && modifiedNs == other.modifiedNs;
    }
    bool sameVersion(const Identity& other) const
    {
        return sameFile(other) && size == other.size && modifiedNs == other.modifiedNs
            && changedNs == other.changedNs;
    }
};

// The error of a source that was written to or replaced while it was copied.
constexpr int kChanged = 0x10000;

// What counts as a change of a source under its copy: anything about it (a rename or a
// new link too), or only what changes its bytes (its size or modification time).
enum class SourceCheck { AnyChange, DataChange };

// The identity of what path names (a final link followed only when follow is set).
int identityOf(const QString& path, Identity* identity, bool follow = false);

// Copies from to a new file to (never an existing one: EEXIST) with from's times, flushes it to
// disk and checks that it holds as many bytes as from had and that from did not change
// meanwhile (kChanged, as check says). On failure to is removed again. source and copy,
// when given, receive the identities of from (taken before the copy) and of the new file.
int copyFlushed(const QString& from, const QString& to, Identity* source = nullptr,
                Identity* copy = nullptr, SourceCheck check = SourceCheck::AnyChange);

// The same without the flush, for copies that syncFileSystem() flushes together; on
// systems without such a flush it flushes each copy itself.
int copyUnflushed(const QString& from, const QString& to, Identity* source = nullptr,
                  Identity* copy = nullptr, SourceCheck check = SourceCheck::AnyChange);

// Flushes the bytes and size of the file open on fd (a descriptor of the C library) to
// disk; path names it where the system cannot tell.
int flushFile(int fd, const QString& path);

// Flushes every file written to the file system that holds dir.
int syncFileSystem(const QString& dir);

// Renames from to to, failing with EEXIST instead of replacing an existing to, and with
// EXDEV when the two lie on different file systems.
int renameNoReplace(const QString& from, const QString& to);

// Flushes a folder's entries (names created, renamed or removed) to disk.
int syncFolder(const QString& dir);

int removeFile(const QString& path);

// Makes an empty file at path, failing with EEXIST where anything is there already.
int createEmpty(const QString& path);

// Whether two different files hold the same bytes; false when either cannot be read, is
// a symbolic link, or both names lead to one file. aIdentity and bIdentity receive the
// identities as read.
bool sameContent(const QString& a, const QString& b, Identity* aIdentity = nullptr,
                 Identity* bIdentity = nullptr);

// The errors that mean "no room left on the target" (not EFBIG: one file too large for it).
bool isNoSpace(int error);

QString errorText(int error);

}
}
