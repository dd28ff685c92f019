#!/usr/bin/python3
# A FUSE file system that shows one folder under another path, as a network share
# mounted twice does: every mount has a device and inode numbers of its own.
# Usage: mirrorfs.py FOLDER MOUNTPOINT (stays in the foreground until unmounted).

import errno
import os
import sys

from fusepy import FUSE, FuseOSError, Operations


class Mirror(Operations):
    use_ns = True  # times pass whole, as nanoseconds

    def __init__(self, root):
        self.root = os.path.realpath(root)

    def _path(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._path(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        keys = ('st_mode', 'st_nlink', 'st_uid', 'st_gid', 'st_size',
                'st_atime', 'st_mtime', 'st_ctime')
        attrs = {key: getattr(st, key) for key in keys}
        for key in ('st_atime', 'st_mtime', 'st_ctime'):
            attrs[key] = getattr(st, key + '_ns')
        return attrs

    def readdir(self, path, fh):
        return ['.', '..'] + os.listdir(self._path(path))

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        keys = ('f_bavail', 'f_bfree', 'f_blocks', 'f_bsize', 'f_favail',
                'f_ffree', 'f_files', 'f_flag', 'f_frsize', 'f_namemax')
        return {key: getattr(st, key) for key in keys}

    def _call(self, function, *args):
        try:
            return function(*args)
        except OSError as e:
            raise FuseOSError(e.errno)

    def open(self, path, flags):
        return self._call(os.open, self._path(path), flags)

    def create(self, path, mode, fi=None):
        return self._call(os.open, self._path(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def read(self, path, size, offset, fh):
        return self._call(os.pread, fh, size, offset)

    def write(self, path, data, offset, fh):
        return self._call(os.pwrite, fh, data, offset)

    def truncate(self, path, length, fh=None):
        self._call(os.truncate, self._path(path), length)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        self._call(os.fsync, fh)
        return 0

    def release(self, path, fh):
        self._call(os.close, fh)
        return 0

    def unlink(self, path):
        self._call(os.unlink, self._path(path))

    def rename(self, old, new):
        self._call(os.rename, self._path(old), self._path(new))

    def link(self, target, source):
        self._call(os.link, self._path(source), self._path(target))

    def utimens(self, path, times=None):
        self._call(lambda: os.utime(self._path(path), ns=times) if times else os.utime(self._path(path)))

    def chmod(self, path, mode):
        self._call(os.chmod, self._path(path), mode)

    def mkdir(self, path, mode):
        self._call(os.mkdir, self._path(path), mode)

    def rmdir(self, path):
        self._call(os.rmdir, self._path(path))


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.stderr.write('usage: mirrorfs.py FOLDER MOUNTPOINT\n')
        sys.exit(2)
    FUSE(Mirror(sys.argv[1]), sys.argv[2], foreground=True, nothreads=True)
