#pragma once

// What every preview reader promises whatever it is given: it ends, it keeps to its
// limits, and what it says holds together.

#include "fuzzcheck.h"
#include "preview/kbackuppreview.h"
#include "preview/kzipcontainer.h"

#include <QBuffer>
#include <QString>

namespace previewcheck {

inline void check(const KBackupPreview& p, const QByteArray& input)
{
    const QString shown = QString::fromLatin1(input.left(200).toHex());
    fuzzcheck::check(p.lines.size() <= KBackupPreview::kMaxLines, "at most the first lines", shown);
    fuzzcheck::check(p.words.size() <= KBackupPreview::kMaxWords, "words within their limit", shown);
    fuzzcheck::check(p.count >= -1, "a count or none", shown);
    fuzzcheck::check(p.problem == KBackupPreview::NoProblem
                         || !KBackupPreview::problemText(p.problem, p.detail).isEmpty(),
                     "a reason for every problem", shown);
    for (const QString& line : p.lines)
        fuzzcheck::check(!line.trimmed().isEmpty(), "no empty line", shown);
}

// An archive read whole by Reader (read(zip, preview, withText[, check])), then checked
// alone as the background check reads a backup: no text.
template <typename Reader>
int checkArchive(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    KZipContainer zip(&buffer);
    if (!zip.open())
        return 0;
    KBackupPreview preview;
    Reader::read(zip, &preview, true);
    check(preview, bytes);
    buffer.seek(0);
    KZipContainer again(&buffer);
    if (!again.open())
        return 0;
    KBackupPreview checked;
    Reader::read(again, &checked, true, false);
    check(checked, bytes);
    fuzzcheck::check(checked.lines.isEmpty() && checked.words.isEmpty(), "no text from the check",
                     QString::fromLatin1(bytes.left(200).toHex()));
    return 0;
}

}
