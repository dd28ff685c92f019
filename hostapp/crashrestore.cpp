/*
 * Reopens handed-back documents by starting the launcher as detached processes. restore() first
 * drops repeats, then groups the files by the switch their extension selects, and starts the
 * launcher once for each group that has files. The result tells whether the starts succeeded, not
 * whether the documents opened.
 */
#include "crashrestore.h"

#include "host/vorn.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

QString crashrestore::editorSwitch(const QString& path)
{
    static const QSet<QString> sheets = {"grix", "grixt", "xls", "xlt", "xlsx", "xlsm", "xltx",
                                         "xltm", "csv"};
    static const QSet<QString> slides = {"prezl", "prezs", "prezt", "ppt", "pot", "pps", "pptx",
                                         "pptm", "potx", "potm", "ppsx", "ppsm"};
    // A backup's own format is its last extension ("….xlsx.<id>.<stamp>.grix").
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (sheets.contains(suffix))
        return QStringLiteral("/grix");
    if (slides.contains(suffix))
        return QStringLiteral("/prezl");
    if (suffix == QLatin1String("pdf"))
        return QStringLiteral("/pdf");
    // The fallback for everything else, including files without an extension.
    return QStringLiteral("/ovix");
}

QStringList crashrestore::distinctFiles(const QStringList& files)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& file : files) {
        // Empty for a file that doesn't exist; the cleaned path then serves as key, so "/a/./b"
        // and "/a/b" still match.
        const QString canonical = QFileInfo(file).canonicalFilePath();
        const QString key = canonical.isEmpty() ? QDir::cleanPath(file) : canonical;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        // The key is only for comparing; the caller's first spelling is kept.
        distinct.append(file);
    }
    return distinct;
}

bool crashrestore::restore(const QStringList& files)
{
    // Fixes the order of the starts, which a QHash doesn't give. A switch that editorSwitch()
    // returns must be listed here, or its files are never opened.
    const QStringList order = {QStringLiteral("/ovix"), QStringLiteral("/prezl"),
                               QStringLiteral("/grix"), QStringLiteral("/pdf")};
    QHash<QString, QStringList> byEditor;
    const QStringList distinct = distinctFiles(files);
    for (const QString& file : distinct)
        byEditor[editorSwitch(file)].append(file);
    if (byEditor.isEmpty())
        return false;
    const QString launcher = vorn::dirs::compactLaunchExePath();
    bool ok = true;
    for (const QString& editor : order) {
        const QStringList paths = byEditor.value(editor);
        if (paths.isEmpty())
            continue;
        // The start stands before "&& ok", so a failed one doesn't keep the remaining editors from
        // starting.
        ok = QProcess::startDetached(launcher, QStringList(editor) + paths) && ok;
    }
    return ok;
}
