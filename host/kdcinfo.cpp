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
    // Deep copies: texts built from an add-on's literals live in its code, and the
    // add-on may be unloaded while the events stay.
    const auto own = [](const QString& text) { return QString(text.constData(), text.size()); };
    Event copy{own(name), {}};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        copy.fields.insert(own(it.key()), own(it.value()));
    m_events.append(copy);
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
