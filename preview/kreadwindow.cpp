#include "preview/kreadwindow.h"

#include <QIODevice>

KReadWindow::KReadWindow(QIODevice* device) : source(device), total(qMax<qint64>(0, device->size()))
{
}

bool KReadWindow::fill(qint64 pos)
{
    // A zip is read from its end first, then front to back: a window that would run past
    // the end starts early enough to hold the end.
    const qint64 length = qMin(kCapacity, total);
    start = qMax<qint64>(0, qMin(pos, total - length));
    window.resize(int(length));
    qint64 got = 0;
    if (source->seek(start)) {
        while (got < length) {
            const qint64 n = source->read(window.data() + got, length - got);
            if (n <= 0)
                break;
            got += n;
        }
    }
    // A file that shrank under the reader ends where its bytes end.
    window.resize(int(got));
    bytes = window.constData();
    end = start + got;
    if (got == 0 && length > 0)
        failed = true;
    return got > pos - start;
}

qint64 KReadWindow::readAcross(qint64 pos, char* out, qint64 n)
{
    if (pos < 0 || n < 0)
        return -1;
    if (n == 0 || pos >= total)
        return 0;
    qint64 done = 0;
    while (done < n && pos < total) {
        const bool inside = pos >= start && pos < end;
        if (!inside && !fill(pos))
            return done > 0 ? done : (failed ? -1 : 0);
        const qint64 offset = pos - start;
        const qint64 take = qMin(n - done, end - pos);
        std::memcpy(out + done, bytes + offset, size_t(take));
        done += take;
        pos += take;
    }
    return done;
}
