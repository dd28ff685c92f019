#pragma once

#include "orbalis_global.h"
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

// One plug-in of the suite, kept under <profile>/plugins/<id>/. A plug-in that is not
// there yet is fetched from the local package folder <profile>/packages/<id>/, its tool
// verified against the SHA-256 digest that the package declares.
class ORBALIS_EXPORT KPlugin : public QObject
{
    Q_OBJECT
public:
    enum State { StateNone = 0, StateFailed = 1, StateFetching = 2, StateReady = 3 };

    KPlugin(const QString& id, QObject* parent = nullptr);

    QString id() const { return m_id; }
    // Starts fetching when needed; returns the state (2 fetching, 3 ready).
    int load(unsigned flags, unsigned timeout);
    QString localPath() const;
    QVariant getProp(const char* name) const;
    void setProp(const char* name, const QVariant& value);

Q_SIGNALS:
    void loadSuccess();
    void loadFailed();
    void loadProgress(long long done, long long total);

private:
    void fetchStep();

    QString m_id;
    QHash<QByteArray, QVariant> m_props;
    int m_state = StateNone;
    long long m_done = 0;
    long long m_total = 0;
};

class ORBALIS_EXPORT KPluginManager : public QObject
{
    Q_OBJECT
public:
    explicit KPluginManager(QObject* parent = nullptr);

    bool loaded() const;
    // The plug-in of that id, or null when the suite has none by that name.
    KPlugin* getPlugin(const QString& id);

private:
    QHash<QString, KPlugin*> m_plugins;
};
