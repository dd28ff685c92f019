#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QStringList>

// What one backup copy holds, as far as telling copies apart needs: its kind by content,
// its page, sheet or slide count where the format tells it, its first lines, its words
// for comparing with the copy before it; or why it cannot be read whole.
class KBackupPreview
{
    Q_DECLARE_TR_FUNCTIONS(KBackupPreview)
public:
    enum Kind {
        Unknown = 0,
        WordDocument,
        Workbook,
        SlideShow,
        OpenText,
        OpenSpreadsheet,
        OpenPresentation,
        Pdf,
        PlainText,
        ZipArchive, // a zip whose kind cannot be told (its directory is unreadable)
    };

    // Why a copy is damaged (cannot be read whole), or read only in part.
    enum Problem {
        NoProblem = 0,
        // Damaged:
        BrokenDirectory,   // the zip's central directory is missing or unreadable
        BadChecksum,       // a member's data does not match its checksum
        BrokenMember,      // a member's data cannot be unpacked
        BadXml,            // an XML member does not parse
        MissingPart,       // the main part of the document is not in the archive
        NoCrossReference,  // a PDF without a usable cross-reference table
        NotReadable,       // a PDF that cannot be opened at all; an unreadable file
        CutShort,          // the file ends in the middle of its contents
        // Not damaged, but not read whole:
        TooLarge,          // unpacks to more than we inflate
        Suspicious,        // unpacks to far more than it holds (a zip bomb)
        Locked,            // encrypted
    };

    enum CountKind { NoCount = 0, Pages, Sheets, Slides };

    Kind kind = Unknown;
    CountKind countKind = NoCount;
    int count = -1;
    QStringList lines;  // the first lines of text, at most kMaxLines
    QStringList words;  // the text's words in order, at most kMaxWords
    Problem problem = NoProblem;
    QString detail;     // the member or part the problem was found in
    qint64 size = -1;
    QDateTime modified;
    // The read was told to stop before it had read the copy whole: no verdict.
    bool stopped = false;

    static constexpr int kMaxLines = 6;
    static constexpr int kMaxWords = 200000;

    bool isDamaged() const { return problem != NoProblem && problem < TooLarge; }
    static bool isDamage(Problem p) { return p != NoProblem && p < TooLarge; }

    // "Word document", "PDF document" ...; translated.
    static QString kindName(Kind kind);
    // "3 pages", "1 sheet"; empty when the format does not tell.
    QString countText() const;
    // Why the copy is damaged or read only in part; empty without a problem.
    static QString problemText(Problem problem, const QString& detail);
    // Short names for the command line's JSON and the profile's cache.
    static QString kindKey(Kind kind);
    static QString problemKey(Problem problem);
    static Problem problemFromKey(const QString& key);

    // Adds text to lines and words as a reader finds it, a paragraph or row at a time.
    void addParagraph(const QString& text);
    bool wordsFull() const { return words.size() >= kMaxWords; }
    // Marks the copy with a problem; the first one found stays.
    void fail(Problem p, const QString& where = QString());
};
