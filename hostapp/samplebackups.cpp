#include "samplebackups.h"

#include "sampledocuments.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QVector>

#include <algorithm>
#include <initializer_list>

namespace {

using sampledocuments::Day;
using SampleDocument = sampledocuments::Document;
using sampledocuments::kDocuments;

// Stable per document, so that every backup of one document carries the same id.
QString documentId(const QString& documentName)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(documentName.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Distinct times of one day, earliest first, none later than `latest` on that day.
QVector<QTime> timesOfDay(QRandomGenerator& random, int count, const QTime& latest)
{
    const int workStart = 8 * 3600 + 30 * 60;
    int end = latest.isValid() ? latest.msecsSinceStartOfDay() / 1000 : 19 * 3600 + 30 * 60;
    int start = end > workStart + 3600 ? workStart : 0;
    end = std::max(end, start + count);
    QVector<QTime> times;
    while (times.size() < count) {
        const int second = random.bounded(start, end);
        const QTime time = QTime(0, 0).addSecs(second).addMSecs(random.bounded(1000));
        if (!times.contains(time))
            times.append(time);
    }
    std::sort(times.begin(), times.end());
    return times;
}

// The document savrix-samplegen made for this version (0: the oldest backup); without
// it, a few dozen kilobytes of text.
QByteArray contents(const SampleDocument& document, const QString& documentName, int version,
                    const QDateTime& stamp)
{
    QFile made(QCoreApplication::applicationDirPath() + QStringLiteral("/sample-documents/")
               + documentName + QLatin1Char('/') + QString::number(version));
    if (made.open(QIODevice::ReadOnly))
        return made.readAll();
    const QByteArray text = QStringLiteral("Sample backup of %1.%2\nSaved %3\n")
                          .arg(QString::fromUtf8(document.base), QString::fromLatin1(document.docExt),
                               stamp.toString(Qt::ISODateWithMs))
                          .toUtf8();
    // A few dozen kilobytes, different per backup, so the list shows real sizes.
    const int size = 8 * 1024 + int(qHash(stamp.toMSecsSinceEpoch()) % (56 * 1024));
    return text.repeated(size / text.size() + 1).left(size);
}

}

bool samplebackups::hasBackups(const QString& dir)
{
    const QStringList filters = {QStringLiteral("*.ovix"), QStringLiteral("*.grix"),
                                 QStringLiteral("*.pptx")};
    return !QDir(dir).entryList(filters, QDir::Files | QDir::Hidden).isEmpty();
}

int samplebackups::write(const QString& dir, const QDateTime& now)
{
    if (!QDir().mkpath(dir))
        return -1;
    // A fixed seed: the same day always gives the same demo.
    QRandomGenerator random(20261222u);
    const QDateTime localNow = now.toLocalTime();
    int written = 0;
    for (const SampleDocument& document : kDocuments) {
        const QString documentName = QStringLiteral("%1.%2").arg(
            QString::fromUtf8(document.base), QString::fromLatin1(document.docExt));
        const QString id = documentId(documentName);
        QVector<QPair<QDateTime, QString>> backups;
        for (const Day& day : document.days) {
            QDate date = localNow.date().addDays(-day.daysAgo);
            // Today's backups lie a minute or more before now; just after midnight they
            // move to yesterday so that none lies in the future.
            QTime latest;
            if (day.daysAgo == 0) {
                if (localNow.time().msecsSinceStartOfDay() >= 120 * 1000)
                    latest = localNow.time().addSecs(-60);
                else
                    date = date.addDays(-1);
            }
            const auto timeList = timesOfDay(random, day.backups, latest);
            for (const QTime& time : timeList) {
                const QDateTime stamp(date, time, Qt::LocalTime);
                // The wall-clock digits, even for a time that a clock change skips.
                const QString digits = date.toString(QStringLiteral("yyyyMMdd"))
                    + time.toString(QStringLiteral("hhmmsszzz"));
                const QString name = QStringLiteral("%1.%2.%3.%4").arg(
                    documentName, id, digits, QString::fromLatin1(document.backupExt));
                backups.append({stamp, name});
            }
        }
        // Versions go by time: the oldest backup holds the first.
        std::sort(backups.begin(), backups.end());
        for (int version = 0; version < backups.size(); ++version) {
            const QDateTime& stamp = backups.at(version).first;
            QFile file(dir + QLatin1Char('/') + backups.at(version).second);
            if (!file.open(QIODevice::WriteOnly)
                || file.write(contents(document, documentName, version, stamp)) < 0)
                return -1;
            // The editors save at the stamp, so the file's own time agrees with it.
            file.setFileTime(stamp, QFileDevice::FileModificationTime);
            ++written;
        }
    }
    return written;
}
