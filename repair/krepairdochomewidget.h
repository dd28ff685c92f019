#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QProgressBar;
class QPushButton;
class KDataRecoverMgr;
class KPlugin;

// The document repair page (page type 3): fetches the suite's repair plug-in when needed
// and starts its tool with raised rights, and starts the data-recovery tool.
class KRepairDocHomeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KRepairDocHomeWidget(QWidget* parent = nullptr);

    bool isInitialized() const { return initialized; }
    // A fetch that this page asked for is under way.
    bool isFetching() const { return !fetchingPlugin.isNull(); }
    QPushButton* repairBtn() const { return repairButton; }
    QPushButton* recoverBtn() const { return recoverButton; }
    QProgressBar* progress() const { return progressBar; }

    // The folder of the repair tool inside a plug-in folder, "/" as separator.
    static QString toolFolder(const QString& pluginPath);

    // A fetch that reports nothing (no progress, success or failure) for this long is given
    // up: the button comes back with a message. Every progress report starts the wait anew.
    static constexpr int kFetchPatienceMs = 60000;
    void setFetchPatience(int ms) { fetchWatchdog.setInterval(ms); }

public Q_SLOTS:
    void onOpenRepair();
    void onOpenFyndra();
    void onPluginLoadSuccess();
    void onPluginLoadFailed();
    void onPluginLoadProgress(qlonglong totalBytes, qlonglong receivedBytes);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void build();
    void dropPluginConnections();
    void startRepairTool();
    void onFetchSilent();

    bool initialized = false;
    QPushButton* repairButton = nullptr;
    QPushButton* recoverButton = nullptr;
    QProgressBar* progressBar = nullptr;
    KDataRecoverMgr* dataRecoverMgr = nullptr;
    // The plug-in whose fetch this page follows; connected only while it runs.
    QPointer<KPlugin> fetchingPlugin;
    QTimer fetchWatchdog;
};
