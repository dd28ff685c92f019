#include "preview/kbackuppreview.h"


namespace {

struct ProblemKey
{
    KBackupPreview::Problem problem;
    const char* key;
};

const ProblemKey kProblemKeys[] = {
    {KBackupPreview::NoProblem, ""},
    {KBackupPreview::BrokenDirectory, "directory"},
    {KBackupPreview::BadChecksum, "checksum"},
    {KBackupPreview::BrokenMember, "member"},
    {KBackupPreview::BadXml, "xml"},
    {KBackupPreview::MissingPart, "missing-part"},
    {KBackupPreview::NoCrossReference, "xref"},
    {KBackupPreview::NotReadable, "unreadable"},
    {KBackupPreview::CutShort, "cut-short"},
    {KBackupPreview::TooLarge, "too-large"},
    {KBackupPreview::Suspicious, "suspicious"},
    {KBackupPreview::Locked, "locked"},
};

} // namespace

QString KBackupPreview::kindName(Kind kind)
{
    switch (kind) {
    case WordDocument:
        return tr("Word document");
    case Workbook:
        return tr("Spreadsheet");
    case SlideShow:
        return tr("Presentation");
    case OpenText:
        return tr("OpenDocument text");
    case OpenSpreadsheet:
        return tr("OpenDocument spreadsheet");
    case OpenPresentation:
        return tr("OpenDocument presentation");
    case Pdf:
        return tr("PDF document");
    case PlainText:
        return tr("Plain text");
    case ZipArchive:
        return tr("Zip archive");
    case Unknown:
        break;
    }
    return tr("Unknown kind");
}

QString KBackupPreview::kindKey(Kind kind)
{
    switch (kind) {
    case WordDocument:
        return QStringLiteral("docx");
    case Workbook:
        return QStringLiteral("xlsx");
    case SlideShow:
        return QStringLiteral("pptx");
    case OpenText:
        return QStringLiteral("odt");
    case OpenSpreadsheet:
        return QStringLiteral("ods");
    case OpenPresentation:
        return QStringLiteral("odp");
    case Pdf:
        return QStringLiteral("pdf");
    case PlainText:
        return QStringLiteral("text");
    case ZipArchive:
        return QStringLiteral("zip");
    case Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString KBackupPreview::countText() const
{
    if (count < 0)
        return QString();
    switch (countKind) {
    // English has no translation file to give plurals: the two forms are texts of their own.
    case Pages:
        return count == 1 ? tr("1 page") : tr("%1 pages").arg(count);
    case Sheets:
        return count == 1 ? tr("1 sheet") : tr("%1 sheets").arg(count);
    case Slides:
        return count == 1 ? tr("1 slide") : tr("%1 slides").arg(count);
    case NoCount:
        break;
    }
    return QString();
}

QString KBackupPreview::problemText(Problem problem, const QString& detail)
{
    QString text;
    switch (problem) {
    case NoProblem:
        return QString();
    case BrokenDirectory:
        text = tr("Damaged: its table of contents is missing or broken");
        break;
    case BadChecksum:
        text = tr("Damaged: a part does not match its checksum");
        break;
    case BrokenMember:
        text = tr("Damaged: a part cannot be unpacked");
        break;
    case BadXml:
        text = tr("Damaged: a part is not well-formed XML");
        break;
    case MissingPart:
        text = tr("Damaged: the document's main part is missing");
        break;
    case NoCrossReference:
        text = tr("Damaged: the PDF's cross-reference table is missing or broken");
        break;
    case NotReadable:
        text = tr("Damaged: the file cannot be read");
        break;
    case CutShort:
        text = tr("Damaged: the file is cut short");
        break;
    case TooLarge:
        text = tr("Not read whole: it is too large to preview");
        break;
    case Suspicious:
        text = tr("Not read whole: it unpacks to far more than it holds");
        break;
    case Locked:
        text = tr("Not read: it is protected by a password");
        break;
    }
    return detail.isEmpty() ? text : tr("%1 (%2)").arg(text, detail);
}

QString KBackupPreview::problemKey(Problem problem)
{
    for (const ProblemKey& k : kProblemKeys) {
        if (k.problem == problem)
            return QString::fromLatin1(k.key);
    }
    return QString();
}

KBackupPreview::Problem KBackupPreview::problemFromKey(const QString& key)
{
    for (const ProblemKey& k : kProblemKeys) {
        if (key == QLatin1String(k.key))
            return k.problem;
    }
    return NoProblem;
}

void KBackupPreview::addParagraph(const QString& text)
{
    const QString simple = text.simplified();
    if (simple.isEmpty())
        return;
    if (lines.size() < kMaxLines)
        lines.append(simple.left(400));
    if (wordsFull())
        return;
    const QVector<QStringRef> found = simple.splitRef(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QStringRef& word : found) {
        if (wordsFull())
            break;
        words.append(word.toString());
    }
}

void KBackupPreview::fail(Problem p, const QString& where)
{
    if (problem != NoProblem && !(isDamage(p) && !isDamaged()))
        return;
    problem = p;
    detail = where;
}
