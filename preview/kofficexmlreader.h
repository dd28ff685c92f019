#pragma once

class KBackupPreview;
class KZipContainer;

// Office Open XML (word processing, spreadsheet and presentation documents): the kind from
// the archive's content types, the text of the document body, of the shared strings and
// sheet cells, or of the slides, and the page, sheet or slide count.
class KOfficeXmlReader
{
public:
    // Whether the open archive is one of these documents.
    static bool recognise(const KZipContainer& zip);
    // whole: every member is unpacked and its checksum checked, every XML member parsed;
    // otherwise only the members that hold the text. text false (with whole): only the
    // check, no text read.
    static void read(KZipContainer& zip, KBackupPreview* preview, bool whole, bool text = true);
};
