#pragma once

#include "orbalis_global.h"
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

enum KDcProbability { DcProbabilityNone = 0, DcProbabilityAlways = 1 };

// The suite's usage-data collector: each event goes as one JSON line to the current
// profile's usage.jsonl, {"name": ..., "fields": {...}}, and stays in memory for tests.
class ORBALIS_EXPORT KDcInfoC : public QObject
{
    Q_OBJECT
public:
    explicit KDcInfoC(QObject* parent = nullptr);

    int postGeneralEvent(const QString& name, const QHash<QString, QString>& fields,
                         unsigned reserved1, unsigned reserved2, KDcProbability probability,
                         bool immediate);

private:
    // The stand-in's seams (host/standin/kdcinfoseams.h) read and clear the record.
    friend class KDcInfoSeams;
    struct Event
    {
        QString name;
        QHash<QString, QString> fields;
    };
    QList<Event> m_events;
};

// The suite's own version and distribution channel.
class ORBALIS_EXPORT KDcInfoCDetail
{
public:
    static QString getVersion();
    static QString getMC();
};
