#pragma once

#include "orbalis_global.h"
#include <QHash>
#include <QObject>
#include <QString>
#include <QCryptographicHash>
#include <QVariant>

class QTimer;

// One plug-in of the suite, kept under <profile>/plugins/<id>/. A plug-in that is not
// there yet is fetched from the local package folder <profile>/packages/<id>/, its tool
// verified against the SHA-256 digest that the package declares.
//
// The package folder holds package.ini:
//     file=mendora/Fixwell.exe     ; relative to the package folder and to localPath()
//     sha256=<64 hex digits>
//     version=1.2.0                ; optional
// A fetch copies that file to localPath()/<file> and writes localPath()/plugin.ini with the
// same keys, which later loads verify again. Every key of plugin.ini but "file" is a
// property: getProp("sha256") offers the tool's expected digest.
class ORBALIS_EXPORT KPlugin : public QObject
{
    Q_OBJECT
public:
    enum State { StateNone = 0, StateFailed = 1, StateFetching = 2, StateReady = 3 };

    KPlugin(const QString& id, QObject* parent = nullptr);

    QString id() const { return m_id; }
    // Starts fetching when needed; returns the state (2 fetching, 3 ready).
    int load(unsigned flags, unsigned timeout);
    // The plug-in's folder, <profile>/plugins/<id>.
    QString localPath() const;
    QVariant getProp(const char* name) const;
    int state() const { return m_state; }

Q_SIGNALS:
    void loadSuccess();
    void loadFailed();
    // Total first, as the suite's download reports arrive.
    void loadProgress(long long total, long long received);

private:
    // The stand-in's seams (host/standin/kpluginseams.h) reach these.
    friend class KPluginSeams;
    bool verifyFile(const QString& path) const;
    void fetchStep();
    bool installedAndVerified() const;
    void finishFetch(bool ok);

    QString m_id;
    QString m_dir;
    QString m_packageDir;
    QHash<QByteArray, QVariant> m_props;
    int m_state = StateNone;
    bool m_unavailable = false;
    long long m_done = 0;
    long long m_total = 0;

    QTimer* m_fetchTimer = nullptr;
    int m_tickMs = 40;
    qint64 m_chunk = 256 * 1024;
    QString m_fetchFile;    // relative path of the tool
    QString m_fetchDigest;  // lower-case hex
    QString m_fetchVersion;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

// The suite's plug-in manager. It answers for the current profile: after a change of the
// profile folder it hands out fresh plug-in objects (earlier ones stay alive).
class ORBALIS_EXPORT KPluginManager : public QObject
{
    Q_OBJECT
public:
    explicit KPluginManager(QObject* parent = nullptr);

    bool loaded() const;
    // The plug-in of that id, or null when the suite has none by that name.
    KPlugin* getPlugin(const QString& id);

private:
    QHash<QString, KPlugin*> m_plugins; // by profile folder and id
};
