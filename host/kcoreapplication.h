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

    // The usage-data collector and the plug-in manager; null without an application object.
    static KDcInfoC* getDcInfo();
    static KPluginManager* getPluginMgr();

    // The cloud-document service, or null when the suite offers none.
    virtual KCloudServiceInterface* cloudService();

private:
    // The stand-in's seams (host/standin/kcoreapplicationseams.h) set these.
    friend class KCoreApplicationSeams;
    // A service deleted before it is taken away reads as none.
    QPointer<KCloudServiceInterface> m_cloudService;
    QPointer<KDcInfoC> m_dcInfo;
    QPointer<KPluginManager> m_pluginMgr;
    bool m_dcInfoEnabled = true;
    bool m_pluginMgrEnabled = true;
};
