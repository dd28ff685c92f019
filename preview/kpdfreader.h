#pragma once

class KBackupPreview;
class QIODevice;

// PDF documents through the PDF library: page count and the text of the first pages, read
// within a bounded number of pages and time; damaged when the library has to rebuild the
// cross-reference table or cannot open the file, or when the file is cut short.
class KPdfReader
{
public:
    static bool recognise(const char* head, int size);
    // The device must be open, seekable, and outlive the call.
    static void read(QIODevice* device, KBackupPreview* preview);
};
