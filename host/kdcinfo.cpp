#include "kdcinfo.h"

#include "kprofile.h"
#include "ksettings.h"

#include <QJsonDocument>
#include <QJsonObject>

KDcInfoC::KDcInfoC(QObject* parent) : QObject(parent) {}

int KDcInfoC::postGeneralEvent(const QString& name, const QHash<QString, QString>& fields,
                               unsigned, unsigned, KDcProbability, bool)
{
    QJsonObject values;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        values.insert(it.key(), it.value());
    const QJsonObject event{{QStringLiteral("name"), name}, {QStringLiteral("fields"), values}};
    // An unwritable profile loses the file line only; tests read the events from memory.
    orbalis::appendJsonLine(QStringLiteral("usage.jsonl"),
                            QJsonDocument(event).toJson(QJsonDocument::Compact));
    m_events.append(Event{name, fields});
    return 0;
}

QString KDcInfoCDetail::getVersion()
{
    return KCommonSettings().value(QStringLiteral("Product/Version"), QStringLiteral("12.1.0.1"))
        .toString();
}

QString KDcInfoCDetail::getMC()
{
    return KCommonSettings().value(QStringLiteral("Product/Channel"), QStringLiteral("00001"))
        .toString();
}
