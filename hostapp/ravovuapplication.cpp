#include "ravovuapplication.h"

#include "addonmodule.h"
#include "crashrestore.h"
#include "filechooseranswer.h"
#include "ravovuoptions.h"
#include "samplebackups.h"
#include "startupmigration.h"
#include "samplerepairpackage.h"
#include "singleinstance.h"
#include "windowwatcher.h"

#include "host/kappcontext.h"
#include "host/standin/vornseams.h"
#include "host/standin/klitestyleseams.h"
#include "host/standin/kpluginseams.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/standin/kbackupwatcher.h"
#include "host/klitestyle.h"
#include "host/standin/klocalcloudservice.h"
#include "host/kpluginmanager.h"
#include "host/standin/kprofile.h"
#include "host/standin/kwebdavcloudservice.h"
#include "host/ksettings.h"
#include "host/savrixhelper.h"

#include "host/vorn.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QInputDialog>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

// Polls while the window appears and settles; pages build on their first show and cloud
// answers come through the event loop, so a few quiet rounds pass before the grab.
constexpr int kPollMs = 50;
constexpr int kSettledPolls = 4;
constexpr int kMaxPolls = 400;
constexpr int kPressMisses = 20;
// How long the opening waits for a move of old backups: a demo's few files are in place
// by then, a big move goes on while the window shows.
constexpr int kMigrationHeadStartMs = 1500;

// The stand-in has no translation files of its own: its few texts follow the suite's language.
bool suiteSpeaksChinese()
{
    return vorn::i18n::language(vorn::i18n::LangFormatShort, true) == QLatin1String("zh");
}

void printError(const QString& message)
{
    std::fprintf(stderr, "ravovu: %s\n", qPrintable(message));
}

bool namesButton(const QWidget* widget, const QString& text)
{
    if (widget->accessibleName() == text)
        return true;
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button && QString(button->text()).remove(QLatin1Char('&')) == text;
}

// Where presses look, in order: the modal dialog when one is up, the add-on's window, then
// any other window.
QWidgetList pressTops(QWidget* window)
{
    QWidgetList tops;
    if (QWidget* modal = QApplication::activeModalWidget())
        tops.append(modal);
    if (window)
        tops.append(window->window());
    const QWidgetList allTops = QApplication::topLevelWidgets();
    for (QWidget* top : allTops) {
        if (!tops.contains(top))
            tops.append(top);
    }
    return tops;
}

// The shown, enabled widget named text.
QWidget* findPressTarget(QWidget* window, const QString& text)
{
    const QWidgetList tops = pressTops(window);
    for (QWidget* top : tops) {
        if (!top->isVisible())
            continue;
        QWidgetList candidates{top};
        candidates += top->findChildren<QWidget*>();
        for (QWidget* widget : qAsConst(candidates)) {
            if (widget->isVisible() && widget->isEnabled() && namesButton(widget, text))
                return widget;
        }
    }
    return nullptr;
}

// A shown, enabled combo box with an entry whose text is text, and the entry's index.
QComboBox* findComboEntry(QWidget* window, const QString& text, int* index)
{
    const QWidgetList tops = pressTops(window);
    for (QWidget* top : tops) {
        if (!top->isVisible())
            continue;
        const QList<QComboBox*> boxes = top->findChildren<QComboBox*>();
        for (QComboBox* box : boxes) {
            if (!box->isVisible() || !box->isEnabled())
                continue;
            const int found = box->findText(text, Qt::MatchExactly);
            if (found >= 0) {
                *index = found;
                return box;
            }
        }
    }
    return nullptr;
}

// Chooses an entry as a user does from the list that drops down: the current entry
// changes, then the box says it was activated. Later, like a click: a choice that opens a
// modal dialog must not stop the next press.
void postChoice(QComboBox* box, int index)
{
    QTimer::singleShot(0, box, [box, index] {
        box->setCurrentIndex(index);
        emit box->activated(index);
        emit box->textActivated(box->itemText(index));
    });
}

// Where a user would click: the indicator and text of a check box or radio button,
// the middle of anything else.
QPoint pressPoint(QWidget* widget)
{
    QStyleOptionButton option;
    option.initFrom(widget);
    if (qobject_cast<QCheckBox*>(widget))
        return widget->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, widget).center();
    if (qobject_cast<QRadioButton*>(widget))
        return widget->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, widget).center();
    return widget->rect().center();
}

// Posted, not sent: a press that opens a modal dialog must not stop the next press.
void postClick(QWidget* widget)
{
    const QPoint local = pressPoint(widget);
    const QPoint global = widget->mapToGlobal(local);
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, local, global,
                                                        Qt::LeftButton, Qt::LeftButton,
                                                        Qt::NoModifier));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                        Qt::LeftButton, Qt::NoButton,
                                                        Qt::NoModifier));
}

}

RavovuApplication::RavovuApplication(int& argc, char** argv) : KCoreApplication(argc, argv)
{
    setApplicationName(QStringLiteral("ovixoffice"));
    // The demo ends when the window watcher says so: closing the window must not quit
    // while a deletion still runs under its "please wait" strip.
    setQuitOnLastWindowClosed(false);
    m_cloud = new KLocalCloudService(this);
    orbalis::standin::setCloudService(this, m_cloud);
    // Queued: the add-on asks from inside a click handler and must not wait in it.
    connect(m_cloud, &KLocalCloudService::loginRequested, this,
            &RavovuApplication::onLoginRequested, Qt::QueuedConnection);
    // The suite restores what the crash recovery page hands back.
    connect(SavrixMgr::instance(), &SavrixMgr::recoverCrashedFiles, this,
            [](const QStringList& files) { crashrestore::restore(files); });
}

RavovuApplication::~RavovuApplication()
{
    // --backup-dir is for this run only, unless the user chose another folder meanwhile.
    if (!m_backupDirOfRun.isEmpty() && SavrixHelper::backupPath() == m_backupDirOfRun)
        SavrixHelper::setBackupPath(m_previousBackupDir);
}

bool RavovuApplication::chooseCloudDrive(const RavovuOptions& options)
{
    KWebDavAccount account = KWebDavAccount::fromSettings();
    if (!options.cloudUrl.isEmpty())
        account.setUrl(QUrl(options.cloudUrl, QUrl::StrictMode));
    if (account.url().isEmpty())
        return true; // the local drive
    if (!account.isValid()) {
        printError(QStringLiteral("the cloud drive address %1 of cloud.ini is no http: or https: address")
                       .arg(account.url().toString()));
        return false;
    }
    auto* webdav = new KWebDavCloudService(account, this);
    orbalis::standin::setCloudService(this, webdav);
    connect(webdav, &KLocalCloudService::loginRequested, this, &RavovuApplication::onLoginRequested,
            Qt::QueuedConnection);
    delete m_cloud;
    m_cloud = webdav;
    return true;
}

int RavovuApplication::start(const RavovuOptions& options)
{
    // Before anything touches the profile: a later start must not undo the running one's
    // sign-in or write beside it.
    m_instance = new SingleInstance(orbalis::profileDir(), this);
    QString instanceError;
    const SingleInstance::Request handed{options.entry, options.crashFiles, options.userName,
                                         options.trigger};
    switch (m_instance->claim(handed, &instanceError)) {
    case SingleInstance::HandedOver:
        std::fprintf(stderr, "ravovu: handed over to the ravovu already running on this profile\n");
        return 0;
    case SingleInstance::Failed:
        printError(instanceError);
        return 1;
    case SingleInstance::Running:
        break;
    }
    connect(m_instance, &SingleInstance::requested, this, &RavovuApplication::onHandedRequest);

    if (!chooseCloudDrive(options))
        return 1;
    if (!options.userName.isEmpty()) {
        const bool stored = m_cloud->signIn(options.userName);
        // The sign-in lives in the profile: say so when it could not be kept there.
        const QString account = orbalis::profilePath(QStringLiteral("cloud/account.ini"));
        if (!stored || !QFileInfo(account).isFile() || !QFileInfo(account).isWritable())
            printError(QStringLiteral("signing in as %1 could not be stored: the profile %2 "
                                      "cannot be written")
                           .arg(options.userName, QDir::toNativeSeparators(
                                                      orbalis::profilePath(QString()))));
    } else {
        UserInfo user;
        m_cloud->getUserInfo(user);
        if (user.isLogin)
            m_cloud->logout(QString());
    }

    // Into the stored backup folder, not one given for this run only.
    m_migration = new StartupMigration(this);
    connect(m_migration, &StartupMigration::finished, this, &RavovuApplication::onMigrationFinished);
    if (m_migration->start()) {
        // Tests set it to 0 to open while the move still runs.
        bool given = false;
        const int headStart = qEnvironmentVariableIntValue("RAVOVU_MOVE_HEAD_START_MS", &given);
        waitForMigration(given && headStart >= 0 ? headStart : kMigrationHeadStartMs);
    }

    if (!options.backupDir.isEmpty()) {
        const QString dir = QDir::cleanPath(QDir(options.backupDir).absolutePath());
        if (!QDir().mkpath(dir)) {
            printError(QStringLiteral("cannot create the backup folder %1").arg(dir));
            return 1;
        }
        m_previousBackupDir = SavrixHelper::backupPath();
        SavrixHelper::setBackupPath(dir);
        m_backupDirOfRun = SavrixHelper::backupPath();
    }

    if (options.sampleData) {
        const QString dir = SavrixHelper::backupPath();
        // Old backups on their way in are what the demo shows.
        if (!samplebackups::hasBackups(dir) && !m_migration->isRunning()
            && samplebackups::write(dir, QDateTime::currentDateTime()) < 0) {
            printError(QStringLiteral("cannot write sample backups into %1").arg(dir));
            return 1;
        }
        if (!samplerepairpackage::write(orbalis::profileDir())) {
            printError(QStringLiteral("cannot write the sample repair package into %1")
                           .arg(orbalis::profileDir()));
            return 1;
        }
        // A download the eye can follow: about a second and a half for the sample tool.
        if (KPluginManager* plugins = getPluginMgr()) {
            if (KPlugin* repair = plugins->getPlugin(QStringLiteral("mendora")))
                orbalis::standin::setFetchStep(repair, 40, 64 * 1024);
        }
    }

    if (options.scale > 0.0)
        orbalis::standin::setDpiOverride(options.scale);
    orbalis::standin::setIndependentMode(options.independent);
    nameRoamingForLanguage();
    if (!options.chooseFiles.isEmpty())
        new FileChooserAnswer(options.chooseFiles, this);
    if (options.uploadRate > 0)
        m_cloud->setUploadRate(options.uploadRate);
    if (!options.cloudReplies.isEmpty())
        m_cloud->replyPolicy()->setMode(options.cloudReplies);

    if (!openAddon(options))
        return 1;

    if (!options.watchDir.isEmpty())
        startWatching(options.watchDir);

    auto* watcher = new WindowWatcher(m_window, this);
    connect(watcher, &WindowWatcher::windowGone, this, [] { QCoreApplication::exit(0); });

    m_presses = options.presses;
    m_waitLeftMs = options.waitMs;
    if (!options.screenshotFile.isEmpty() || !m_presses.isEmpty()) {
        m_screenshotFile = options.screenshotFile;
        m_screenshotTimer = new QTimer(this);
        m_screenshotTimer->setInterval(kPollMs);
        connect(m_screenshotTimer, &QTimer::timeout, this, &RavovuApplication::pollForScreenshot);
        m_screenshotTimer->start();
    }
    return -1;
}

bool RavovuApplication::openAddon(const RavovuOptions& options)
{
    const QString path =
        applicationDirPath() + QLatin1Char('/') + QStringLiteral(RAVOVU_MODULE_FILE);
    m_module = std::make_unique<AddonModule>(path);
    if (!m_module->load()) {
        printError(QStringLiteral("cannot load the add-on %1: %2").arg(path, m_module->errorText()));
        return false;
    }

    const OpenRequest request{options.entry, options.crashFiles, options.trigger};
    if (!showAddon(request))
        return false;
    // The crash page lists the files it was handed, not the backup folder.
    if (m_migration->isRunning() && request.crashFiles.isEmpty())
        m_reopen = std::make_unique<OpenRequest>(request);

    m_window = WindowWatcher::findAddonWindow();
    if (!m_window) {
        printError(QStringLiteral("the add-on showed no window"));
        return false;
    }
    return true;
}

bool RavovuApplication::showAddon(const OpenRequest& request)
{
    if (request.trigger) {
        QObject* entryObject = m_module->getAppEntryObject();
        if (!entryObject) {
            printError(QStringLiteral("GetAppEntryObject() of %1 gave no object")
                           .arg(m_module->filePath()));
            return false;
        }
        entryObject->setParent(this); // the caller owns it
        // By name, as the suite does: the host knows only the method's signature.
        if (!QMetaObject::invokeMethod(entryObject, "trigger", Qt::DirectConnection,
                                       Q_ARG(KAppContext, KAppContext()))) {
            printError(QStringLiteral("the add-on's object has no trigger(KAppContext)"));
            return false;
        }
    } else {
        QVariantMap params;
        if (!request.crashFiles.isEmpty())
            params.insert(QStringLiteral("crashfilelist"), request.crashFiles);
        if (!m_module->openBackupCenter(request.entry, params)) {
            printError(QStringLiteral("bk_OpenBackupCenter(%1) opened no window").arg(request.entry));
            return false;
        }
    }

    return true;
}

// A later start on this profile: the suite reuses its window for it, signed in as asked.
void RavovuApplication::onHandedRequest(const SingleInstance::Request& request)
{
    // What arrived, as the later start asked for it: the window may keep the page it shows.
    QStringList files;
    for (const QString& file : request.crashFiles)
        files.append(QDir::toNativeSeparators(file));
    std::fprintf(stderr, "ravovu: a later start asks for entry %d%s%s%s\n", request.entry,
                 request.userName.isEmpty() ? "" : qPrintable(QStringLiteral(" as %1").arg(request.userName)),
                 files.isEmpty() ? "" : " with the crash files ", qPrintable(files.join(QStringLiteral(", "))));
    if (!request.userName.isEmpty())
        m_cloud->signIn(request.userName);
    if (!m_module || !showAddon(OpenRequest{request.entry, request.crashFiles, request.trigger}))
        return;
    if (QWidget* window = WindowWatcher::findAddonWindow()) {
        m_window = window;
        window->window()->raise();
        window->window()->activateWindow();
    }
}

// The suite names its roaming feature in the user's language; the add-on's own default is
// the Chinese name. A name the user's suite stored is left alone.
void RavovuApplication::nameRoamingForLanguage()
{
    const QString key = QStringLiteral("NimboRoamingName");
    const QByteArray english = QByteArrayLiteral("Document cloud sync").toBase64();
    KOvixCloudSettings settings;
    const QString stored = settings.value(key).toString();
    if (!stored.isEmpty() && stored.toLatin1() != english)
        return;
    if (suiteSpeaksChinese())
        settings.remove(key);
    else
        settings.setValue(key, QString::fromLatin1(english));
}

void RavovuApplication::waitForMigration(int ms)
{
    QEventLoop loop;
    connect(m_migration, &StartupMigration::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (m_migration->isRunning())
        loop.exec();
}

// The window scanned the backup folder while old backups were still coming in: close and
// open it again, as a user would, so that it lists them all on the page it opened on.
void RavovuApplication::onMigrationFinished()
{
    const std::unique_ptr<OpenRequest> request = std::move(m_reopen);
    if (!request || m_migration->movedCount() == 0 || !m_window || !m_window->isVisible())
        return;
    std::fprintf(stderr, "ravovu: opening the Backup Center again to list the moved backups\n");
    m_settledPolls = 0;
    m_window->window()->hide();
    showAddon(*request);
}

void RavovuApplication::startWatching(const QString& dir)
{
    m_watcher = new KBackupWatcher(dir, this);
    connect(m_watcher, &KBackupWatcher::backupWritten, this,
            [](const QString& document, const QString& backup) {
                std::fprintf(stderr, "ravovu: backed up %s as %s\n", qPrintable(document),
                             qPrintable(backup));
            });
    connect(m_watcher, &KBackupWatcher::backupFailed, this,
            [](const QString& document, const QString& reason) {
                std::fprintf(stderr, "ravovu: cannot back up %s: %s\n", qPrintable(document),
                             qPrintable(reason));
            });
    m_watcher->start();
    std::fprintf(stderr, "ravovu: watching %s for saved documents\n", qPrintable(dir));
}

void RavovuApplication::onLoginRequested()
{
    if (m_loginDialog) {
        m_loginDialog->raise();
        m_loginDialog->activateWindow();
        return;
    }
    auto* dialog = new QInputDialog(m_window && m_window->isVisible() ? m_window.data() : nullptr);
    m_loginDialog = dialog;
    dialog->setProperty("ravovuOwn", true);
    const bool chinese = suiteSpeaksChinese();
    dialog->setWindowTitle(chinese ? QStringLiteral("登录") : tr("Sign in"));
    dialog->setLabelText(chinese ? QStringLiteral("用户名：") : tr("User name:"));
    dialog->setOkButtonText(chinese ? QStringLiteral("确定") : tr("OK"));
    dialog->setCancelButtonText(chinese ? QStringLiteral("取消") : tr("Cancel"));
    dialog->setInputMode(QInputDialog::TextInput);
    connect(dialog, &QInputDialog::finished, this, [this, dialog](int result) {
        const QString name = dialog->textValue().trimmed();
        if (result == QDialog::Accepted && !name.isEmpty())
            m_cloud->signIn(name);
        else
            emit m_cloud->logincancel();
        dialog->deleteLater();
    });
    dialog->open();
}

void RavovuApplication::pollForScreenshot()
{
    if (++m_screenshotPolls > kMaxPolls) {
        fail(QStringLiteral("the add-on's window did not appear; no screenshot written"));
        return;
    }
    if (!m_window) {
        m_window = WindowWatcher::findAddonWindow();
        if (!m_window) {
            m_settledPolls = 0;
            return;
        }
    }
    const QWindow* handle = m_window->windowHandle();
    if (!m_window->isVisible() || !handle || !handle->isExposed()) {
        m_settledPolls = 0;
        return;
    }
    // The list is not final while old backups are still being moved into its folder.
    if (m_migration->isRunning()) {
        m_settledPolls = 0;
        --m_screenshotPolls;
        return;
    }
    if (++m_settledPolls < kSettledPolls)
        return;

    if (!m_presses.isEmpty()) {
        if (!pressNext())
            return;
        m_settledPolls = 0;
        return;
    }
    if (m_waitLeftMs > 0) {
        m_waitLeftMs -= kPollMs;
        --m_screenshotPolls; // waiting asked for is no failure to appear
        return;
    }
    m_screenshotTimer->stop();
    if (m_screenshotFile.isEmpty())
        return;
    QPixmap picture = m_window->window()->grab();
    paintOwnedWindows(picture);
    if (picture.isNull() || !picture.save(m_screenshotFile, "PNG")) {
        fail(QStringLiteral("cannot write the screenshot %1").arg(m_screenshotFile));
        return;
    }
    std::printf("ravovu: wrote %s (%d x %d)\n", qPrintable(m_screenshotFile), picture.width(),
                picture.height());
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

bool RavovuApplication::pressNext()
{
    const QString text = m_presses.constFirst();
    QWidget* target = findPressTarget(m_window, text);
    int entry = -1;
    QComboBox* box = target ? nullptr : findComboEntry(m_window, text, &entry);
    if (box) {
        m_pressMisses = 0;
        m_presses.removeFirst();
        postChoice(box, entry);
        return true;
    }
    if (!target) {
        // A page builds on its first show: give it a moment before giving up.
        if (++m_pressMisses > kPressMisses)
            fail(QStringLiteral("no shown button or combo box entry \"%1\" to press").arg(text));
        return false;
    }
    m_pressMisses = 0;
    m_presses.removeFirst();
    postClick(target);
    return true;
}

// The add-on's dialogs are windows of their own: they go onto the picture where they
// stand over the main window, shadow frames (translucent) beneath the rest.
void RavovuApplication::paintOwnedWindows(QPixmap& picture) const
{
    QWidget* main = m_window->window();
    QList<QWidget*> frames;
    QList<QWidget*> dialogs;
    const QWidgetList all = QApplication::topLevelWidgets();
    for (QWidget* widget : all) {
        if (widget == main || !widget->isVisible() || widget->property("ravovuOwn").toBool())
            continue;
        (widget->testAttribute(Qt::WA_TranslucentBackground) ? frames : dialogs).append(widget);
    }
    if (frames.isEmpty() && dialogs.isEmpty())
        return;
    QPainter painter(&picture);
    const qreal ratio = picture.devicePixelRatio();
    for (const QList<QWidget*>& layer : {frames, dialogs}) {
        for (QWidget* widget : layer) {
            const QPoint offset = widget->geometry().topLeft() - main->geometry().topLeft();
            QPixmap shot = widget->grab();
            shot.setDevicePixelRatio(ratio);
            painter.drawPixmap(offset, shot);
        }
    }
}

void RavovuApplication::fail(const QString& message)
{
    if (m_screenshotTimer)
        m_screenshotTimer->stop();
    printError(message);
    QCoreApplication::exit(1);
}
