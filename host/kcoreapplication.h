#pragma once

#include "orbalis_global.h"
#include <QApplication>
#include <QPointer>

class KCloudServiceInterface;
class KDcInfoC;
class KPluginManager;

// The suite's application object. The host executable subclasses it; add-ons reach the
// suite's services through it.
class ORBALIS_EXPORT KCoreApplication : public QApplication
{
    Q_OBJECT
public:
    KCoreApplication(int& argc, char** argv);
    ~KCoreApplication() override;

    // The running application object, or null when the process has none of this kind.
    static KCoreApplication* coreApp();
    // The usage-data collector and the plug-in manager; null without an application object.
    static KDcInfoC* getDcInfo();
    static KPluginManager* getPluginMgr();

    // The cloud-document service, or null when the suite offers none.
    virtual KCloudServiceInterface* cloudService();
    // Not owned; tests and the demo install the service they want.
    void setCloudService(KCloudServiceInterface* service);
    // Tests take the collector or the plug-in manager away to see the add-on do without.
    void setDcInfoEnabled(bool enabled);
    void setPluginMgrEnabled(bool enabled);

private:
    // A service deleted before it is taken away reads as none.
    QPointer<KCloudServiceInterface> m_cloudService;
    QPointer<KDcInfoC> m_dcInfo;
    QPointer<KPluginManager> m_pluginMgr;
    bool m_dcInfoEnabled = true;
    bool m_pluginMgrEnabled = true;
};
