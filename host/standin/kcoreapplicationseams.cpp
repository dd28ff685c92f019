/*
 * Lets callers outside KCoreApplication replace its cloud service and switch two of its features
 * through one accessor class. The free functions only forward to that class.
 */
#include "kcoreapplicationseams.h"

#include "kcloudservice.h"

// Reaches the application object's private state for the seams below.
class KCoreApplicationSeams
{
public:
    static void setCloudService(KCoreApplication* app, KCloudServiceInterface* service)
    {
        // Only the pointer is stored: the caller keeps the service alive while it is installed,
        // and app must not be null.
        app->m_cloudService = service;
    }
    static void setDcInfoEnabled(KCoreApplication* app, bool enabled)
    {
        app->m_dcInfoEnabled = enabled;
    }
    static void setPluginMgrEnabled(KCoreApplication* app, bool enabled)
    {
        app->m_pluginMgrEnabled = enabled;
    }
};

namespace orbalis {
namespace standin {

KCoreApplication* coreApp()
{
    // The cast also gives null when no application object exists yet.
    return qobject_cast<KCoreApplication*>(QCoreApplication::instance());
}

void setCloudService(KCoreApplication* app, KCloudServiceInterface* service)
{
    KCoreApplicationSeams::setCloudService(app, service);
}

void setDcInfoEnabled(KCoreApplication* app, bool enabled)
{
    KCoreApplicationSeams::setDcInfoEnabled(app, enabled);
}

void setPluginMgrEnabled(KCoreApplication* app, bool enabled)
{
    KCoreApplicationSeams::setPluginMgrEnabled(app, enabled);
}

}
}
