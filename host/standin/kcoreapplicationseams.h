#pragma once

#include "kcoreapplication.h"

class KCloudServiceInterface;

// What the stand-in's application object offers beyond the suite's: the demo and tests
// install services and take them away.
namespace orbalis {
namespace standin {
// The running application object, or null when the process has none of this kind.
ORBALIS_EXPORT KCoreApplication* coreApp();
// Not owned; tests and the demo install the service they want.
ORBALIS_EXPORT void setCloudService(KCoreApplication* app, KCloudServiceInterface* service);
// Tests take the collector or the plug-in manager away to see the add-on do without.
ORBALIS_EXPORT void setDcInfoEnabled(KCoreApplication* app, bool enabled);
ORBALIS_EXPORT void setPluginMgrEnabled(KCoreApplication* app, bool enabled);
}
}
