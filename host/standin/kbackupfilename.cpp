#include "kbackupfilename.h"

#include "kdurablefile_p.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

constexpr int kIdLength = 32;

bool allDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The dot-separated parts of a backup name, or an empty list when it is none.
QStringList backupParts(const QString& fileName)
{
    if (fileName.isEmpty() || fileName.startsWith(QLatin1Char('.')))
        return {};
    const QStringList parts = fileName.split(QLatin1Char('.'));
    if (parts.size() < 5)
        return {};
    const QString ext = parts.last().toLower();
    if (ext != QLatin1String("ovix") && ext != QLatin1String("grix") && ext != QLatin1String("pptx"))
        return {};
    const QString& stamp = parts.at(parts.size() - 2);
    const QString& id = parts.at(parts.size() - 3);
    if (id.size() != kIdLength || (stamp.size() != 14 && stamp.size() != 17) || !allDigits(stamp))
        return {};
    for (const QChar c : id) {
        if (!c.isLetterOrNumber())
            return {};
    }
    const auto number = [&stamp](int from, int length) { return stamp.midRef(from, length).toInt(); };
    if (!QDate::isValid(number(0, 4), number(4, 2), number(6, 2))
        || !QTime::isValid(number(8, 2), number(10, 2), number(12, 2), 0))
        return {};
    return parts;
}

}

bool KBackupFileName::isBackupFileName(const QString& fileName)
{
    return !backupParts(fileName).isEmpty();
}

QString KBackupFileName::backupFormatFor(const QString& documentSuffix)
{
    static const char* const writer[] = {"ovix", "ovixt", "doc", "dot", "docx", "dotx", "docm", "dotm"};
    static const char* const presentation[] = {"prezl", "prezs", "prezt", "ppt",  "pot",  "pps",
                                               "pptx",  "pptm",  "potx",  "potm", "ppsx", "ppsm"};
    static const char* const spreadsheet[] = {"grix", "grixt", "xls",  "xlt",
                                              "xlsx", "xlsm",  "xltx", "xltm"};
    const QString suffix = documentSuffix.toLower();
    for (const char* known : writer) {
        if (suffix == QLatin1String(known))
            return QStringLiteral("ovix");
    }
    for (const char* known : presentation) {
        if (suffix == QLatin1String(known))
            return QStringLiteral("pptx");
    }
    for (const char* known : spreadsheet) {
        if (suffix == QLatin1String(known))
            return QStringLiteral("grix");
    }
    return QString();
}

QString KBackupFileName::documentId(const QString& documentPath)
{
    const QString absolute = QDir::cleanPath(QFileInfo(documentPath).absoluteFilePath());
    // As text, every byte that is no valid text reads alike: such names differ by their bytes.
    const QByteArray bytes = orbalis::durable::hasRawBytes(absolute) ? orbalis::durable::bytesFromName(absolute)
                                                                     : absolute.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString KBackupFileName::backupFileName(const QString& documentPath, const QDateTime& localTime)
{
    const QFileInfo info(documentPath);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || !localTime.isValid())
        return QString();
    const QString format = backupFormatFor(name.mid(dot + 1));
    if (format.isEmpty())
        return QString();
    const QDateTime local = localTime.toLocalTime();
    return QStringLiteral("%1.%2.%3.%4").arg(
        name, documentId(documentPath),
        local.toString(QStringLiteral("yyyyMMddhhmmsszzz")), format);
}

QString KBackupFileName::withStampMilliseconds(const QString& name, int msec)
{
    QStringList parts = backupParts(name);
    if (parts.isEmpty() || msec < 0 || msec > 999)
        return QString();
    QString& stamp = parts[parts.size() - 2];
    stamp = stamp.left(14) + QStringLiteral("%1").arg(msec, 3, 10, QLatin1Char('0'));
    return parts.join(QLatin1Char('.'));
}

int KBackupFileName::stampMilliseconds(const QString& name)
{
    const QStringList parts = backupParts(name);
    if (parts.isEmpty())
        return -1;
    const QString& stamp = parts.at(parts.size() - 2);
    return stamp.size() == 17 ? stamp.rightRef(3).toInt() : 0;
}
