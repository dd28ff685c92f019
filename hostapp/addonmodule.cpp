/*
 * Binds the add-on's two exports to function pointers at run time. Call them only after load() has
 * returned true.
 */
#include "addonmodule.h"

AddonModule::AddonModule(const QString& filePath) : m_library(filePath) {}

bool AddonModule::load()
{
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return false;
    }
    // Never unloaded: the add-on's statics outlive the application object.
    getAppEntryObject =
        reinterpret_cast<GetAppEntryObjectFn>(m_library.resolve("GetAppEntryObject"));
    openBackupCenter =
        reinterpret_cast<OpenBackupCenterFn>(m_library.resolve("bk_OpenBackupCenter"));
    // Both exports are required; one alone counts as failure, though its pointer stays set.
    if (!getAppEntryObject || !openBackupCenter) {
        m_error = m_library.errorString();
        return false;
    }
    return true;
}
