#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

// Posts the add-on's usage events with its prefix and version.
class SavrixInfoC : public QObject
{
    Q_OBJECT
public:
    explicit SavrixInfoC(QObject* parent = nullptr);

    void postEvent(const QString& name, QHash<QString, QString>& fields);
};

// The click event shared with the suite's repair tool, posted without the prefix.
void postRepairClick(const QString& from, const QString& moduleFile);
// The events of an open: the page shown, the backup mode and the retention.
void reportOpen(const QVariantMap& params, int pageType);
// Posts name with fields when the reporter exists (the common case of every page).
void postUsageEvent(const QString& name, QHash<QString, QString> fields);
