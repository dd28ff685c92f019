#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstring>

class QIODevice;

// Reads of a seekable device at any position through one window of its bytes, so that
// the zip library's many small reads cost a copy each, not a call into the device: a file
// that fits the window is read once, in one piece.
class KReadWindow
{
public:
    // The device must be open for reading and outlive the window.
    explicit KReadWindow(QIODevice* device);
    KReadWindow(const KReadWindow&) = delete;
    KReadWindow& operator=(const KReadWindow&) = delete;

    qint64 size() const { return total; }
    // Copies up to n bytes from pos into out; how many, or -1 when the device fails.
    qint64 read(qint64 pos, char* out, qint64 n)
    {
        // The zip library reads its directory a byte or two at a time.
        if (pos >= start && n > 0 && n <= end - pos) {
            const char* from = bytes + (pos - start);
            if (n == 1)
                *out = *from;
            else
                std::memcpy(out, from, size_t(n));
            return n;
        }
        return readAcross(pos, out, n);
    }
    QIODevice* device() const { return source; }

    // Bytes held at most.
    static constexpr qint64 kCapacity = 256 * 1024;

private:
    bool fill(qint64 pos);
    qint64 readAcross(qint64 pos, char* out, qint64 n);

    QIODevice* source = nullptr;
    qint64 total = 0;
    QByteArray window;
    qint64 start = 0;
    qint64 end = 0; // start and end of what the window holds
    const char* bytes = nullptr;
    bool failed = false;
};
