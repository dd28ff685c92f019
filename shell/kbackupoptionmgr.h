#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// The add-on's copy of the editors' backup settings: writes changes to the host and
// announces them to the suite.
class KBackupOptionMgr : public QObject
{
    Q_OBJECT
public:
    explicit KBackupOptionMgr(QObject* parent = nullptr);
    ~KBackupOptionMgr() override;

    bool isBackupEnabled() const { return enabled; }
    void setBackupEnabled(bool enable);
    int backupMode() const { return mode; }
    bool isSmartMode() const { return mode == 1; }
    bool isTimedMode() const { return mode == 2; }
    bool isIncrementMode() const { return mode == 3; }
    int interval() const { return m_interval; }
    void setSmartMode();
    void setIncrementMode(bool increment);
    void setTimedMode(int minutes);
    // Safe from any thread: the catalogue rescans on the removal worker's thread.
    QStringList backupDirs() const;
    void setBackupDir(const QString& path);
    // The earlier backup folders while a move of their backups into the current one is
    // pending: the suite's start-up move has not finished with them (yet).
    static QStringList foldersWaitingToMove();

Q_SIGNALS:
    void backupModeChange(int mode, int nMinutes);
    void backupDirChange(const QString& path);
    void backupSwitchStateChanged(bool bEnalbe);
    void notifyBackupSwitchStateChanged(bool bEnable);

private Q_SLOTS:
    void onNotifyChangeBackupSettings(const QVariantMap& settings);

private:
    void writeThrough();

    mutable QMutex dirsMutex;
    QStringList m_backupDirs;
    int mode = 3;
    bool enabled = false;
    int m_interval = 1;
};

// Retention of the backup list in days: 30 or 90.
int saveCycle();
void setSaveCycle(int days);
