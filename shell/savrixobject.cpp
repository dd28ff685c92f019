#include "savrixobject.h"

#include "localbackup/kbackupfileinfomanager.h"
#include "savrixinfoc.h"
#include "savrixmanagerinstance.h"
#include "backupcenterpagetype.h"
#include "window/savrixwindow.h"

SavrixObject::SavrixObject(QObject* parent) : QObject(parent) {}

void SavrixObject::trigger(const KAppContext& context)
{
    QVariantMap params;
    params.insert(QStringLiteral("entry"), QStringLiteral("vodiv_appcenter"));
    SavrixManagerInstance::instance()->setTriggerContext(context.parentWidget.data(),
                                                         context.options, context.source);
    openBackupCenter(0, params);
}

void SavrixObject::trigger(KAppObj, const KAppContext& context)
{
    trigger(context);
}

bool openBackupCenter(int entry, const QVariantMap& params)
{
    SavrixManagerInstance* manager = SavrixManagerInstance::instance();
    manager->setOpenParams(params);
    manager->fileInfoManager()->reloadBackupFiles();
    SavrixWindow* window = manager->mainWindow();
    if (!window)
        return false;
    const int pageType = pageTypeFromEntry(entry);
    window->showPage(pageType);
    reportOpen(params, pageType);
    return true;
}
