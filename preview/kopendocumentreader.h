#pragma once

class KBackupPreview;
class KZipContainer;

// OpenDocument text, spreadsheet and presentation documents: the kind from the archive's
// "mimetype" member, the text of content.xml, and the page, sheet or slide count.
class KOpenDocumentReader
{
public:
    static bool recognise(const KZipContainer& zip);
    // whole and text: as KOfficeXmlReader::read.
    static void read(KZipContainer& zip, KBackupPreview* preview, bool whole, bool text = true);
};
