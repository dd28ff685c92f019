#pragma once

// What every preview reader promises whatever it is given: it ends, it keeps to its
// limits, and what it says holds together.

#include "fuzzcheck.h"
#include "preview/kbackuppreview.h"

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

}
