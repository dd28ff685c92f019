/*
 * Registers the types that queued calls carry, sets font fallbacks and hands out the suite's
 * services. The static getters find the running application and create their object on first use
 * as its child, while cloudService only returns the pointer held.
 */
#include "kcoreapplication.h"

#include "kappcontext.h"
#include "kcloudservice.h"
#include "kdcinfo.h"
#include "kpluginmanager.h"

#include <QFont>

KCoreApplication::KCoreApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Queued calls look argument types up by name, so these are registered before any service can
    // answer.
    qRegisterMetaType<KRpcResponse>("KRpcResponse");
    qRegisterMetaType<KAppContext>("KAppContext");
    qRegisterMetaType<KAppObj>("KAppObj");
    // The add-on asks for the suite's font everywhere; these machines carry other CJK fonts.
    QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"),
                               {QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("Droid Sans Fallback"), QStringLiteral("DejaVu Sans")});
}

KCoreApplication::~KCoreApplication() = default;

namespace {
KCoreApplication* coreApp()
{
    return qobject_cast<KCoreApplication*>(QCoreApplication::instance());
}
}

KDcInfoC* KCoreApplication::getDcInfo()
{
    KCoreApplication* app = coreApp();
    if (!app || !app->m_dcInfoEnabled)
        return nullptr;
    // The QPointer turns null when its object is deleted, so the next call builds a new one.
    if (!app->m_dcInfo)
        app->m_dcInfo = new KDcInfoC(app);
    return app->m_dcInfo;
}

KPluginManager* KCoreApplication::getPluginMgr()
{
    KCoreApplication* app = coreApp();
    if (!app || !app->m_pluginMgrEnabled)
        return nullptr;
    if (!app->m_pluginMgr)
        app->m_pluginMgr = new KPluginManager(app);
    return app->m_pluginMgr;
}

KCloudServiceInterface* KCoreApplication::cloudService()
{
    return m_cloudService;
}
