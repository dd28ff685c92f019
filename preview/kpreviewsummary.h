#pragma once

#include "preview/kbackuppreview.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

// What the preview card says of one backup, as plain text (the row's accessible
// description, the command line) and as rich text (the card): kind and count, or size and
// time for an unknown kind; why it is damaged; its first lines; what changed against the
// backup before it of the same document.
class KPreviewSummary
{
    Q_DECLARE_TR_FUNCTIONS(KPreviewSummary)
public:
    // previous: the preview of the backup before it (null: there is none), made at
    // previousTime.
    static QString plainText(const KBackupPreview& preview, const KBackupPreview* previous,
                             const QDateTime& previousTime);
    static QString richText(const KBackupPreview& preview, const KBackupPreview* previous,
                            const QDateTime& previousTime);
    // "12KB", "1.50MB": as the list shows sizes.
    static QString sizeText(qint64 bytes);
    // A first line as the card shows it: at most this many characters.
    static constexpr int kLineChars = 80;

private:
    static QString wordsText(int n);
    static QString compose(const KBackupPreview& preview, const KBackupPreview* previous,
                           const QDateTime& previousTime, bool rich);
};
