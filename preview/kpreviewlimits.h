#pragma once

#include <QtGlobal>

// How much of a backup the readers take in: a backup is outside input, and a crafted one
// must not make them inflate, parse or wait without end.
struct KPreviewLimits
{
    // Bytes unpacked from one zip member, and from one archive in all.
    qint64 memberBytes = 128ll << 20;
    qint64 archiveBytes = 512ll << 20;
    // Unpacked size over packed size: deflate reaches about 1000 at most, real documents
    // stay far below 100; only members of more than ratioFloor bytes are held to it.
    qint64 ratio = 200;
    qint64 ratioFloor = 1ll << 20;
    // Members an archive may list (real documents have tens to a few thousand).
    int members = 20000;
    // Nesting depth of an XML member.
    int xmlDepth = 512;
    // Pages of a PDF whose text is read, and the time all of them may take.
    int pdfPages = 3;
    int pdfMillis = 2000;
    // Bytes of a plain-text file that are read.
    qint64 textBytes = 4ll << 20;
    // A PDF is handed to the PDF library only up to this size.
    qint64 pdfBytes = 1ll << 30;

    static const KPreviewLimits& current();
    // Test seam: smaller limits, so that tests need no huge fixtures. Not for use while
    // another thread reads.
    static void set(const KPreviewLimits& limits);
};
