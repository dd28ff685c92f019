#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

class QTranslator;
class QWidget;
class SavrixWindow;
class KBackupOptionMgr;
class KBackupFileInfoManager;
class SavrixInfoC;

// The add-on's process-wide singleton: owns what every page shares.
class SavrixManagerInstance : public QObject
{
    Q_OBJECT
public:
    static SavrixManagerInstance* instance();
    ~SavrixManagerInstance() override;

    SavrixWindow* mainWindow();
    KBackupOptionMgr* backupOptionMgr();
    KBackupFileInfoManager* fileInfoManager();
    SavrixInfoC* infoC();
    bool hasFileInfoManager() const { return fileInfoMgr != nullptr; }

    void setOpenParams(const QVariantMap& params);
    QVariantMap openParams() const;
    // The "crashfilelist" of the latest open that had one. It stays until the crash
    // recovery page takes it, whatever opens come in between.
    QStringList takeCrashFileList();
    void setTriggerContext(QWidget* widget, const QVariantMap& options, const QString& source);

    // For tests: whether the window exists, without creating it.
    SavrixWindow* existingWindow() const;
    // For tests: shuts the instance down as process exit does, so a test can start afresh.
    static void destroyInstance();

Q_SIGNALS:
    void userInfoChanged();

private:
    SavrixManagerInstance();
    void initResources();
    void connectCloudService();

    QTranslator* translator = nullptr;
    // Guarded: a context widget that becomes the parent may take the window with it.
    QPointer<SavrixWindow> window;
    KBackupOptionMgr* optionMgr = nullptr;
    KBackupFileInfoManager* fileInfoMgr = nullptr;
    SavrixInfoC* infoCollector = nullptr;
    QVariantMap m_openParams;
    QStringList m_crashFiles;
    QPointer<QWidget> contextWidget;
    QVariantMap contextOptions;
    QString contextSource;
    int uploadInfoTypeId = -1;
    QString resourceFile;
};

// The language-specific file of that name under the "mui" folder next to the module, or
// an empty string.
QString findMuiFile(const QString& fileName);
// The full path of the add-on's own module file, "/" as separator.
QString modulePath();
