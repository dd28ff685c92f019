#pragma once

#include "orbalis_global.h"
#include <QHash>
#include <QSettings>

// An INI store of the profile that a full disk cannot empty: a value equal to the stored
// one is not written again, and a write that leaves the file without what it should hold
// (the disk filled up under it) puts the earlier file back whole and reads as an error.
class ORBALIS_EXPORT KDurableSettings : public QSettings
{
public:
    explicit KDurableSettings(const QString& fileName, QObject* parent = nullptr);
    ~KDurableSettings() override;

    // These hide QSettings' own, so that every write through a store is checked.
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void sync();
    QSettings::Status status() const;

protected:
    bool event(QEvent* event) override;

private:
    QString fullKey(const QString& key) const;

    QHash<QString, QVariant> m_changes; // by full key; an invalid value: removed
    bool m_failed = false;
};
