#include "preview/kpreviewsummary.h"

#include "preview/ktextdiff.h"

#include <QStringList>

namespace {

QString escaped(const QString& text, bool rich)
{
    return rich ? text.toHtmlEscaped() : text;
}

QString elided(const QString& line)
{
    return line.size() <= KPreviewSummary::kLineChars
        ? line
        : line.left(KPreviewSummary::kLineChars - 1) + QChar(0x2026);
}

QString passageText(const KTextDiff::Passage& passage, bool rich)
{
    if (!rich)
        return KTextDiff::plainText(passage);
    QStringList parts;
    for (const KTextDiff::Piece& piece : passage) {
        const QString text = piece.text.toHtmlEscaped();
        if (piece.added)
            parts.append(QStringLiteral("<b style=\"background-color:#5087e5;\">%1</b>").arg(text));
        else if (piece.removed)
            parts.append(QStringLiteral("<s>%1</s>").arg(text));
        else
            parts.append(text);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

QString KPreviewSummary::wordsText(int n)
{
    return n == 1 ? tr("1 word") : tr("%1 words").arg(n);
}

QString KPreviewSummary::sizeText(qint64 bytes)
{
    if (bytes < 0)
        bytes = 0;
    if (bytes < 1048576)
        return QStringLiteral("%1KB").arg(bytes / 1024);
    if (bytes < 1073741824)
        return QStringLiteral("%1MB").arg(double(bytes) / 1048576, 0, 'f', 2);
    return QStringLiteral("%1GB").arg(double(bytes) / 1073741824, 0, 'f', 2);
}

QString KPreviewSummary::plainText(const KBackupPreview& preview, const KBackupPreview* previous,
                                   const QDateTime& previousTime)
{
    return compose(preview, previous, previousTime, false);
}

QString KPreviewSummary::richText(const KBackupPreview& preview, const KBackupPreview* previous,
                                  const QDateTime& previousTime)
{
    return compose(preview, previous, previousTime, true);
}

QString KPreviewSummary::compose(const KBackupPreview& preview, const KBackupPreview* previous,
                                 const QDateTime& previousTime, bool rich)
{
    QStringList lines;
    QString head = KBackupPreview::kindName(preview.kind);
    if (preview.kind == KBackupPreview::Unknown) {
        // Of a kind we cannot read: what the list knows, no more.
        head = tr("%1, %2, %3").arg(head, sizeText(preview.size),
                                   preview.modified.toString(QStringLiteral("yyyy/MM/dd hh:mm")));
    } else if (!preview.countText().isEmpty()) {
        head = tr("%1, %2").arg(head, preview.countText());
    }
    lines.append(rich ? QStringLiteral("<b>%1</b>").arg(head.toHtmlEscaped()) : head);
    if (preview.problem != KBackupPreview::NoProblem)
        lines.append(escaped(KBackupPreview::problemText(preview.problem, preview.detail), rich));
    for (const QString& line : preview.lines)
        lines.append(escaped(elided(line), rich));

    const QString when = previousTime.toString(QStringLiteral("yyyy/MM/dd hh:mm"));
    if (previous && preview.kind != KBackupPreview::Unknown && !preview.isDamaged()) {
        if (previous->isDamaged() || previous->kind == KBackupPreview::Unknown) {
            lines.append(escaped(tr("The backup of %1 before it cannot be compared").arg(when), rich));
        } else {
            const KTextDiff diff = KTextDiff::compare(previous->words, preview.words);
            if (diff.added == 0 && diff.removed == 0) {
                lines.append(escaped(tr("The same text as the backup of %1").arg(when), rich));
            } else {
                lines.append(escaped(tr("Since the backup of %1: %2 added, %3 removed")
                                         .arg(when, wordsText(diff.added), wordsText(diff.removed)),
                                     rich));
                for (const KTextDiff::Passage& passage : diff.passages)
                    lines.append(QChar(0x2026) + passageText(passage, rich) + QChar(0x2026));
            }
        }
    }
    return lines.join(rich ? QStringLiteral("<br>") : QStringLiteral("\n"));
}
