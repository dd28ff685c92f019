/*
 * Opens the backup center for the suite's trigger calls and for direct callers of
 * openBackupCenter(). A trigger stores its context in the manager first, because mainWindow()
 * reads it when it makes the window. The open then stores its parameters, brings the catalogue up
 * to date, shows the page and reports it last.
 */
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
    // A catalogue made by this very call has just scanned; a second scan would only repeat it.
    const bool catalogueExisted = manager->hasFileInfoManager();
    // This call makes the catalogue if there is none, so whether one existed has to be asked
    // before it.
    KBackupFileInfoManager* catalogue = manager->fileInfoManager();
    if (catalogueExisted)
        catalogue->reloadBackupFiles();
    SavrixWindow* window = manager->mainWindow();
    if (!window)
        return false;
    const int pageType = pageTypeFromEntry(entry);
    window->showPage(pageType);
    reportOpen(params, pageType);
    return true;
}
