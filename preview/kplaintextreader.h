#pragma once

#include <QByteArray>

class KBackupPreview;

// Plain text (txt, csv, md ...): UTF-8, UTF-16 with its byte-order mark, or the locale's
// encoding; its first lines and words.
class KPlainTextReader
{
public:
    // false: the bytes are not text. complete: data is the whole file, not its head.
    // text false: the kind and the damage alone, no lines or words.
    static bool read(const QByteArray& data, bool complete, KBackupPreview* preview, bool text = true);
};
