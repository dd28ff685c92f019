#include "savrixobject.h"

// The module's only exports; everything else stays hidden (see savrix.map).
extern "C" {
Q_DECL_EXPORT QObject* GetAppEntryObject()
{
    return new SavrixObject(nullptr);
}

Q_DECL_EXPORT bool bk_OpenBackupCenter(int entry, QVariantMap params)
{
    return openBackupCenter(entry, params);
}
}
