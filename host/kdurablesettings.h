#pragma once

#include "orbalis_global.h"
#include <QHash>
#include <QSettings>
#include <QVariant>
#include <QVector>

// An INI store of the profile that a full disk cannot empty and a second writer cannot
// undo: a write is checked against what the disk then holds (what is missing is written
// again once), and a write that leaves the file without what it should hold puts the
// earlier file back whole and reads as an error. Writers of one folder take turns.
class ORBALIS_EXPORT KDurableSettings : public QSettings
{
public:
    explicit KDurableSettings(const QString& fileName, QObject* parent = nullptr);
    ~KDurableSettings() override;

    // These hide QSettings' own, so that every write through a store is checked.
    void setValue(const QString& key, const QVariant& value);
    // A group goes with everything below it; an empty key empties the current group.
    void remove(const QString& key);
    void sync();
    QSettings::Status status() const;

protected:
    bool event(QEvent* event) override;

private:
    struct Change
    {
        QString key; // full key; a removal takes everything below it too
        QVariant value;
        bool removal = false;
    };

    QString fullKey(const QString& key) const;
    void record(const Change& change);
    // The changes (by index) that the file's keys and values do not show.
    static QVector<int> unmet(const QVector<Change>& changes, const QHash<QString, QVariant>& disk);

    QVector<Change> m_changes; // in the order they were made
    bool m_handedOn = false;   // some change reached QSettings and needs writing
    bool m_failed = false;
};
