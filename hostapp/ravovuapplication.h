#pragma once

#include "host/kcoreapplication.h"
#include "singleinstance.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class AddonModule;
class KBackupWatcher;
class StartupMigration;
class KLocalCloudService;
class QInputDialog;
class QPixmap;
class QTimer;
class QWidget;
class RavovuOptions;

// The stand-in suite's application object: offers the local cloud service with a sign-in
// prompt, loads the add-on and opens it the way the suite does.
class RavovuApplication : public KCoreApplication
{
    Q_OBJECT
public:
    RavovuApplication(int& argc, char** argv);
    ~RavovuApplication() override;

    KLocalCloudService* localCloud() const { return m_cloud; }

    // Prepares the profile as the options ask and opens the add-on. Returns an exit code
    // when the demo is over already, or -1 when the event loop is to run.
    int start(const RavovuOptions& options);

private:
    bool openAddon(const RavovuOptions& options);
    struct OpenRequest
    {
        int entry = 0;
        QStringList crashFiles;
        bool trigger = false;
    };
    // Opens the loaded add-on at an entry with crash files, or through its trigger.
    bool showAddon(const OpenRequest& request);
    // Lets a short move of old backups end before the window scans the backup folder.
    void waitForMigration(int ms);
    void nameRoamingForLanguage();
    void onMigrationFinished();
    void startWatching(const QString& dir);
    void onLoginRequested();
    void onHandedRequest(const SingleInstance::Request& request);
    // The WebDAV drive when --cloud-url or the setting names one; false on a bad setting.
    bool chooseCloudDrive(const RavovuOptions& options);
    void pollForScreenshot();
    // Presses the next button of --press; false when no shown button has that text.
    bool pressNext();
    void fail(const QString& message);
    void paintOwnedWindows(QPixmap& picture) const;

    KLocalCloudService* m_cloud = nullptr;
    SingleInstance* m_instance = nullptr;
    StartupMigration* m_migration = nullptr;
    // Kept for opening again once a move that outlasted the opening has ended.
    std::unique_ptr<OpenRequest> m_reopen;
    KBackupWatcher* m_watcher = nullptr;
    std::unique_ptr<AddonModule> m_module;
    QPointer<QInputDialog> m_loginDialog;
    QPointer<QWidget> m_window;
    QString m_backupDirOfRun;
    QString m_previousBackupDir;
    QString m_screenshotFile;
    QTimer* m_screenshotTimer = nullptr;
    int m_screenshotPolls = 0;
    int m_settledPolls = 0;
    QStringList m_presses;
    int m_waitLeftMs = 0;
    int m_pressMisses = 0;
};
