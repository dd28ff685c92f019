#pragma once

#include "orbalis_global.h"
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The editors' backup settings, kept in <profile>/backup.ini.
class ORBALIS_EXPORT SavrixHelper
{
public:
    enum BackupMode { Smart = 1, Timed = 2, Increment = 3 };

    static bool enableBackup();
    static void setEnableBackup(bool enable);
    static int getBackupMode();
    static void setBackupMode(BackupMode mode);
    static int timeBackupInterval();
    static void setTimeBackupInterval(int minutes);
    static QString backupPath();
    static void setBackupPath(const QString& path);
    static QString defaultBackupPath();
};

// The suite's backup manager object: carries backup setting changes between the suite
// and its add-ons.
class ORBALIS_EXPORT SavrixMgr : public QObject
{
    Q_OBJECT
public:
    static SavrixMgr* instance();

Q_SIGNALS:
    void backupSwitchStateChanged(bool enable);
    void backupModeChange(int mode, int minutes);
    void backupDirChange(const QString& path);
    void notifyChangeBackupSettings(const QVariantMap& settings);
    void recoverCrashedFiles(const QStringList& files);

private:
    explicit SavrixMgr(QObject* parent = nullptr);
};

// Starts the suite's separate data-recovery tool.
class ORBALIS_EXPORT KDataRecoverMgr : public QObject
{
    Q_OBJECT
public:
    explicit KDataRecoverMgr(QObject* parent = nullptr);
    bool run(const QString& from, const QString& account);
};
