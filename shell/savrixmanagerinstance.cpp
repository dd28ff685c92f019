#include "savrixmanagerinstance.h"

#include "host/kcloudservice.h"
#include "host/kcoreapplication.h"
#include "host/vorn.h"
#include "kbackupoptionmgr.h"
#include "localbackup/kbackupfileinfomanager.h"
#include "platform.h"
#include "savrixcommon.h"
#include "savrixinfoc.h"
#include "uploadcloudfileinfo.h"
#include "window/savrixwindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaType>
#include <QMutex>
#include <QResource>
#include <QTranslator>

#include <cstdlib>

namespace {
SavrixManagerInstance* s_instance = nullptr;
QBasicMutex s_instanceMutex;
// The instance is registered with the application object that is there when it is
// made; one made before any application object waits for exit (or unload) instead.
bool s_postRoutineAdded = false;
bool s_exitHandlerAdded = false;
bool s_deleteAtOnce = false;

// Runs inside the application object's destructor, before it reports closing down: its
// event loop is gone, so the window is deleted at once here too.
void destroyWithApplication()
{
    s_deleteAtOnce = true;
    SavrixManagerInstance::destroyInstance();
    s_deleteAtOnce = false;
}

// Runs at process exit, or when the suite unloads the add-on (an atexit handler of a
// shared library runs when the library goes): nothing of ours may be left for later.
void destroyAtExitOrUnload()
{
    s_deleteAtOnce = true;
    SavrixManagerInstance::destroyInstance();
    s_deleteAtOnce = false;
}
}

SavrixManagerInstance* SavrixManagerInstance::instance()
{
    QMutexLocker locker(&s_instanceMutex);
    if (!s_instance) {
        s_instance = new SavrixManagerInstance;
        if (!s_exitHandlerAdded) {
            std::atexit(destroyAtExitOrUnload);
            s_exitHandlerAdded = true;
        }
    }
    // An instance made before the application object joins it once there is one: its
    // window must go before the application object does.
    if (!s_postRoutineAdded && QCoreApplication::instance()) {
        qAddPostRoutine(destroyWithApplication);
        s_postRoutineAdded = true;
    }
    return s_instance;
}

void SavrixManagerInstance::destroyInstance()
{
    SavrixManagerInstance* doomed = nullptr;
    {
        QMutexLocker locker(&s_instanceMutex);
        doomed = s_instance;
        s_instance = nullptr;
        // The application object must not call into an add-on that may be unloaded.
        if (s_postRoutineAdded) {
            qRemovePostRoutine(destroyWithApplication);
            s_postRoutineAdded = false;
        }
    }
    delete doomed;
}

SavrixManagerInstance::SavrixManagerInstance()
{
    initResources();
    connectCloudService();
}

SavrixManagerInstance::~SavrixManagerInstance()
{
    if (window) {
        // Without a running event loop a deferred delete would never come, and after an
        // unload its code would be gone.
        if (s_deleteAtOnce || QCoreApplication::closingDown() || !QCoreApplication::instance())
            delete window;
        else
            window->deleteLater();
    }
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    if (!resourceFile.isEmpty())
        QResource::unregisterResource(resourceFile);
    if (uploadInfoTypeId != -1)
        QMetaType::unregisterType(uploadInfoTypeId);
    // Children (options manager, catalogue, reporter) go with the QObject.
}

void SavrixManagerInstance::initResources()
{
    if (!translator) {
        translator = new QTranslator;
        translator->load(findMuiFile(QStringLiteral("savrix.qm")), QString(), QString(), QString());
        // Installed even when the load failed: the texts then stay in their source language.
        QCoreApplication::installTranslator(translator);
    }
    resourceFile = findMuiFile(QStringLiteral("savrix.rcc"));
    if (!resourceFile.isEmpty() && !QResource::registerResource(resourceFile))
        resourceFile.clear();
    uploadInfoTypeId = qRegisterMetaType<VECUPLOADCLOUDFILEINFO>("VECUPLOADCLOUDFILEINFO");
}

void SavrixManagerInstance::connectCloudService()
{
    KCloudServiceInterface* service = cloudService();
    if (!service)
        return;
    connect(service, &KCloudServiceInterface::userInfoChange, this,
            &SavrixManagerInstance::userInfoChanged);
    connect(service, &KCloudServiceInterface::logincancel, this,
            &SavrixManagerInstance::userInfoChanged);
    connect(service, &KCloudServiceInterface::disconnected, this,
            &SavrixManagerInstance::userInfoChanged);
}

SavrixWindow* SavrixManagerInstance::mainWindow()
{
    if (!window) {
        QWidget* parent = nullptr;
        if (contextOptions.value(QStringLiteral("open_savrix")).toString()
                .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            parent = contextWidget.data();
        if (contextSource.compare(QLatin1String("public_appcenter_doc_oepn_error_"),
                                  Qt::CaseInsensitive) == 0)
            postRepairClick(QStringLiteral("unopen_center"), QStringLiteral("savrix.dll"));
        window = new SavrixWindow(parent);
    }
    return window;
}

KBackupOptionMgr* SavrixManagerInstance::backupOptionMgr()
{
    if (!optionMgr)
        optionMgr = new KBackupOptionMgr(this);
    return optionMgr;
}

KBackupFileInfoManager* SavrixManagerInstance::fileInfoManager()
{
    if (!fileInfoMgr) {
        KBackupOptionMgr* options = backupOptionMgr();
        fileInfoMgr = new KBackupFileInfoManager([options] { return options->backupDirs(); }, this);
    }
    return fileInfoMgr;
}

SavrixInfoC* SavrixManagerInstance::infoC()
{
    if (!infoCollector)
        infoCollector = new SavrixInfoC(this);
    return infoCollector;
}

void SavrixManagerInstance::setOpenParams(const QVariantMap& params)
{
    m_openParams = params;
    if (params.contains(QStringLiteral("crashfilelist")))
        m_crashFiles = params.value(QStringLiteral("crashfilelist")).toStringList();
}

QStringList SavrixManagerInstance::takeCrashFileList()
{
    QStringList files;
    files.swap(m_crashFiles);
    return files;
}

SavrixWindow* SavrixManagerInstance::existingWindow() const
{
    return window.data();
}

QVariantMap SavrixManagerInstance::openParams() const
{
    return m_openParams;
}

void SavrixManagerInstance::setTriggerContext(QWidget* widget, const QVariantMap& options,
                                              const QString& source)
{
    contextWidget = widget;
    contextOptions = options;
    contextSource = source;
}

QString modulePath()
{
    static const QString path = savrix::platform::moduleFileForAddress(
        reinterpret_cast<const void*>(&modulePath));
    return path;
}

QString findMuiFile(const QString& fileName)
{
    if (modulePath().isEmpty())
        return QString();
    const QString dir = QFileInfo(modulePath()).absolutePath() + QStringLiteral("/mui");
    const QString lang = vorn::i18n::language(vorn::i18n::LangFormatUnderscore, true);
    const QStringList candidates = vorn::i18n::getFilePaths(dir, fileName, lang);
    if (candidates.isEmpty())
        return QString();
    QString best = candidates.first();
    return best.replace(QLatin1Char('\\'), QLatin1Char('/'));
}
