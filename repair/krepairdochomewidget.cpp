/*
 * Shows two rows, one starting the repair tool and one starting data recovery, and follows the
 * plug-in download that the first may need. A press asks the plug-in to load: a ready one leads
 * straight to the tool, while a fetching one is connected to this page and watched by a timer
 * until it succeeds, fails or falls silent. All three endings drop the connections first, then put
 * the button and progress bar back. The widgets are created by build() at first need, so slots
 * that can run earlier test initialized before touching them.
 */
#include "repair/krepairdochomewidget.h"

#include "host/kcoreapplication.h"
#include "host/klitestyle.h"
#include "host/kpluginmanager.h"
#include "host/ksettings.h"
#include "host/savrixhelper.h"
#include "shell/platform.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "widgets/ktipsdialog.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Serves both as the name the plug-in is looked up by and as the subfolder that toolFolder()
// appends, so changing it affects both.
const char* const kRepairPlugin = "mendora";
const char* const kRepairTool = "Fixwell.exe";

QString buttonStyle()
{
    // When several state rules match, the later one wins. Pressed therefore has to follow hover,
    // as a button under the mouse is both, and disabled stays last.
    return QStringLiteral("QPushButton{border:none;color:#ffffff;font-size:%1px;"
                          "font-family:'Microsoft YaHei';border-radius:%2px;}"
                          "QPushButton{background-color:#4586d8;}"
                          "QPushButton:hover{background-color:#649be1;}"
                          "QPushButton:pressed{background-color:#2f74cb;}"
                          "QPushButton:disabled{background-color:#a2c2eb;}")
        .arg(scaledPx(14))
        .arg(scaledRadius(4, scaledPx(32)));
}

QLabel* textLabel(const QString& text, const char* color, int fontSize, int height, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps characters such as "<" in a translation from being read as markup.
    label->setTextFormat(Qt::PlainText);
    // One line of that height in the usual case; longer texts wrap rather than being cut.
    label->setMinimumHeight(scaledPx(height));
    label->setWordWrap(true);
    label->setStyleSheet(
        QStringLiteral("QLabel {color:%1;font-size:%2px; font-family:'Microsoft YaHei';}")
            .arg(QLatin1String(color))
            .arg(scaledPx(fontSize)));
    return label;
}

// A digest the host offers for the tool ("sha256" of the plug-in, hex) must match the file;
// a host that offers none leaves the check to the platform's own.
bool matchesOfferedDigest(const KPlugin* plugin, const QString& tool)
{
    const QString expected = plugin->getProp("sha256").toString().trimmed();
    if (expected.isEmpty())
        return true;
    QFile file(tool);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The file is streamed through the hash rather than loaded whole. A read error counts as a
    // mismatch, as does a file that cannot be opened.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    // toHex() gives lower-case digits, so case is ignored to accept a digest offered in upper
    // case.
    return QString::fromLatin1(hash.result().toHex()).compare(expected, Qt::CaseInsensitive) == 0;
}

// Gives null both when the host has no plug-in manager and when the manager does not know the
// plug-in; callers have to test for it.
KPlugin* repairPlugin()
{
    KPluginManager* manager = KCoreApplication::getPluginMgr();
    return manager ? manager->getPlugin(QLatin1String(kRepairPlugin)) : nullptr;
}
}

KRepairDocHomeWidget::KRepairDocHomeWidget(QWidget* parent) : QWidget(parent)
{
    // Single shot, because each start covers one stretch of silence; starting it again while it
    // runs begins the full wait anew.
    fetchWatchdog.setSingleShot(true);
    fetchWatchdog.setInterval(kFetchPatienceMs);
    connect(&fetchWatchdog, &QTimer::timeout, this, &KRepairDocHomeWidget::onFetchSilent);
}

QString KRepairDocHomeWidget::toolFolder(const QString& pluginPath)
{
    // A plug-in path of "C:/p" gives "C:/p/mendora"; cleanPath also removes doubled separators and
    // "." or ".." parts.
    return QDir::cleanPath(QDir(pluginPath).filePath(QLatin1String(kRepairPlugin)));
}

// Must run once only, since a second run would create every widget again; callers test
// initialized, which is set here at the start.
void KRepairDocHomeWidget::build()
{
    initialized = true;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(KLiteStyle::dpiScaledMargins(80, 80, 0, 0));
    // The room kept for the progress bar under the first button comes out of the gap
    // between the rows: the second row stands where it would without it, off the bottom.
    layout->setSpacing(scaledPx(90) - scaledPx(10) - scaledPx(10));

    // Builds one row: the picture on the left, and title, description and button stacked on the
    // right. The last argument is an optional widget placed under the button, null when the row
    // has none.
    auto makeRow = [this, layout](const char* icon, QLabel* title, QLabel* description,
                                  QPushButton* button, QWidget* below) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(scaledPx(45));
        auto* picture = new QLabel(this);
        const QPixmap pixmap(iconPath(QLatin1String(icon)));
        picture->setPixmap(pixmap);
        picture->setFixedSize(pixmap.size());
        row->addWidget(picture, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        // Kept off the window's edge where a long description wraps.
        column->setContentsMargins(0, 0, scaledPx(40), 0);
        column->setSpacing(0);
        column->addWidget(title);
        column->addSpacing(scaledPx(5));
        column->addWidget(description);
        column->addSpacing(scaledPx(20));
        button->setFixedSize(KLiteStyle::dpiScaledSize(116, 32));
        button->setStyleSheet(buttonStyle());
        button->setCursor(Qt::PointingHandCursor);
        column->addWidget(button, 0, Qt::AlignLeft);
        if (below) {
            // Under the button it belongs to, where the eye is after the press.
            column->addSpacing(scaledPx(10));
            column->addWidget(below, 0, Qt::AlignLeft);
        }
        row->addLayout(column, 1);
        layout->addLayout(row);
    };

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("repairProgress"));
    progressBar->setAccessibleName(tr("Download of the repair tool"));
    progressBar->setTextVisible(false);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setFixedSize(KLiteStyle::dpiScaledSize(158, 10));
    // Both %1 marks are filled by the one arg() call. The radius of 5 is half the bar's height of
    // 10, which rounds its ends fully.
    progressBar->setStyleSheet(
        QStringLiteral("QProgressBar{border:none; background:#e6e6e6;border-radius:%1px;}"
                       "QProgressBar::chunk{background-color:#56bb64;border-radius:%1px;}")
            .arg(scaledPx(5)));
    // Its place stays when hidden, so the rows do not jump when a download starts.
    QSizePolicy keepPlace = progressBar->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    progressBar->setSizePolicy(keepPlace);
    progressBar->hide();

    repairButton = new QPushButton(tr("Open Repair"), this);
    repairButton->setObjectName(QStringLiteral("repairButton"));
    repairButton->setAccessibleName(tr("Open Repair"));
    makeRow("repairdoc",
            textLabel(tr("Document damage or garbled, fix it immediately"), "#333333", 20, 25, this),
            textLabel(tr("Tolmerel document repair is a perfect tool that support for full document "
                         "format, user can quickly repair the document when an accident occurs."),
                      "#999999", 14, 20, this),
            repairButton, progressBar);

    recoverButton = new QPushButton(tr("Open Fyndra"), this);
    recoverButton->setObjectName(QStringLiteral("recoverButton"));
    recoverButton->setAccessibleName(tr("Open Fyndra"));
    makeRow("fyndra",
            textLabel(tr("Document was lost or deleted, recover it immediately"), "#424242", 20, 25, this),
            textLabel(tr("recovery file due to accidental damage or accidental deletion of hard "
                         "disk or USB flash drive."),
                      "#999999", 14, 20, this),
            recoverButton, nullptr);

    // Takes up the spare height below the rows, so they stay at the top when the window grows.
    layout->addStretch();

    connect(repairButton, &QPushButton::clicked, this, &KRepairDocHomeWidget::onOpenRepair);
    connect(recoverButton, &QPushButton::clicked, this, &KRepairDocHomeWidget::onOpenFyndra);
}

void KRepairDocHomeWidget::showEvent(QShowEvent* e)
{
    // Building waits for the first show, so a page that is never opened costs no widgets. Later
    // shows find initialized set and keep the existing ones.
    if (!initialized)
        build();
    QWidget::showEvent(e);
}

// Acts on the state that load() returns: ready starts the tool at once, fetching hands over to the
// plug-in's signals, and anything else just leaves the button usable. The usage event is posted in
// all three cases, and also when the manager is absent or not loaded, but not when the plug-in is
// unknown.
void KRepairDocHomeWidget::onOpenRepair()
{
    if (!initialized)
        build();
    // A disabled button blocks clicks but not direct calls of this public slot, so the test is
    // repeated here. It keeps a call during a fetch from asking for the plug-in again.
    if (!repairButton->isEnabled())
        return;
    QHash<QString, QString> fields{{QStringLiteral("action"), QStringLiteral("start_repair")},
                                   {QStringLiteral("position"), QStringLiteral("cloud_home")}};
    KPluginManager* manager = KCoreApplication::getPluginMgr();
    if (manager && manager->loaded()) {
        KPlugin* plugin = manager->getPlugin(QLatin1String(kRepairPlugin));
        if (!plugin)
            return;
        const int state = plugin->load(0, 0);
        if (state == KPlugin::StateReady) {
            startRepairTool();
        } else if (state == KPlugin::StateFetching) {
            fields.insert(QStringLiteral("status"), QStringLiteral("first_download"));
            // One set of connections however often it is pressed, so that one download
            // starts the tool once.
            dropPluginConnections();
            // From here isFetching() is true. The pointer is also what dropPluginConnections()
            // needs to find the sender again.
            fetchingPlugin = plugin;
            connect(plugin, &KPlugin::loadSuccess, this, &KRepairDocHomeWidget::onPluginLoadSuccess,
                    Qt::UniqueConnection);
            connect(plugin, &KPlugin::loadFailed, this, &KRepairDocHomeWidget::onPluginLoadFailed,
                    Qt::UniqueConnection);
            connect(plugin, &KPlugin::loadProgress, this,
                    &KRepairDocHomeWidget::onPluginLoadProgress, Qt::UniqueConnection);
            repairButton->setEnabled(false);
            // Covers a fetch that never sends a first report; each later progress report restarts
            // the wait.
            fetchWatchdog.start();
        } else {
            repairButton->setEnabled(true);
            progressBar->hide();
        }
    }
    postUsageEvent(QStringLiteral("repair"), fields);
}

// Ends the following of a fetch without cancelling the fetch itself. It may be called when none is
// followed: the timer stop and the clear then change nothing.
void KRepairDocHomeWidget::dropPluginConnections()
{
    fetchWatchdog.stop();
    // The QPointer turns null if the plug-in is destroyed meanwhile, in which case Qt has already
    // removed its connections. Otherwise every connection from it to this page goes at once.
    if (fetchingPlugin)
        disconnect(fetchingPlugin, nullptr, this, nullptr);
    fetchingPlugin.clear();
}

void KRepairDocHomeWidget::onPluginLoadProgress(qlonglong totalBytes, qlonglong receivedBytes)
{
    if (!initialized)
        return;
    // Restarts the wait only for a fetch that is being followed, so a stray report cannot arm a
    // timer that nothing would stop.
    if (fetchingPlugin)
        fetchWatchdog.start();
    repairButton->setEnabled(false);
    progressBar->show();
    // With an unknown total there is no percentage, and dividing by it must be avoided; the bar is
    // shown but its value stays as it was.
    if (totalBytes <= 0)
        return;
    // Bounding keeps the value within 0 to 100: 30 of 120 bytes gives 25, and 150 reported of 120
    // gives 100.
    const qlonglong received = qBound<qlonglong>(0, receivedBytes, totalBytes);
    progressBar->setValue(int(double(received) * 100.0 / double(totalBytes)));
}

void KRepairDocHomeWidget::onPluginLoadFailed()
{
    // Comes before the initialized test, so the timer and connections are released even if the
    // page was never built.
    dropPluginConnections();
    if (!initialized)
        return;
    repairButton->setEnabled(true);
    progressBar->hide();
}

void KRepairDocHomeWidget::onFetchSilent()
{
    // A host that never says how its fetch ended must not keep the button resting for good.
    dropPluginConnections();
    if (!initialized)
        return;
    repairButton->setEnabled(true);
    progressBar->hide();
    // Shown last, when the button and bar are already back, so the page is usable whatever the
    // message box does.
    KTipsDialog::showTips(this, tr("Open Repair"),
                          tr("The repair tool could not be fetched. Please try again later."),
                          KTipsDialog::TipsConfirm);
}

void KRepairDocHomeWidget::onPluginLoadSuccess()
{
    // Has to precede the start of the tool: while the pointer is set, isFetching() stays true and
    // the timer in startRepairTool() would not enable the button again.
    dropPluginConnections();
    // startRepairTool() uses the button and the bar without testing for them, so they must exist
    // by now.
    if (!initialized)
        build();
    startRepairTool();
}

void KRepairDocHomeWidget::startRepairTool()
{
    // Done before the checks, so that every early return below leaves the button usable and no
    // progress bar behind.
    repairButton->setEnabled(true);
    progressBar->hide();
    KPlugin* plugin = repairPlugin();
    if (!plugin)
        return;
    const QString pluginPath = plugin->localPath();
    // Without a folder of its own the tool would be looked for relative to wherever the
    // suite runs, and that folder written for the suite to find.
    if (pluginPath.isEmpty() || QDir::isRelativePath(pluginPath)) {
        KTipsDialog::showTips(this, tr("Open Repair"), tr("The repair tool could not be found."),
                              KTipsDialog::TipsConfirm);
        return;
    }
    // Past the check above the path is absolute, so the folder written to the settings and the
    // tool's path do not depend on the current directory.
    const QString folder = toolFolder(pluginPath);
    {
        KHKSoftwareSettings registry(static_cast<HKEY>(nullptr), QStringLiteral("Patchory"));
        registry.setValue(QStringLiteral("kpath"), QDir::toNativeSeparators(folder));
    }
    const QString tool = QDir(folder).filePath(QLatin1String(kRepairTool));
    if (!QFileInfo(tool).isFile())
        return;
    // The tool runs with raised rights: the file must still be the one the package declared.
    if (!matchesOfferedDigest(plugin, tool) || !savrix::platform::isTrustedTool(tool)) {
        KTipsDialog::showTips(this, tr("Open Repair"),
                              tr("The repair tool failed its safety check and was not started."),
                              KTipsDialog::TipsConfirm);
        return;
    }
    savrix::platform::startElevated(
        tool, {QStringLiteral("/S"), QStringLiteral("-rf:") + QCoreApplication::applicationName()});
    postRepairClick(QStringLiteral("center_filerepair"), QStringLiteral("savrix.dll"));

    // A double click is one request: the second press comes while the button rests.
    repairButton->setEnabled(false);
    // Waits for the system's double-click time but at least 400 ms: 500 stays 500, 200 becomes
    // 400. Passing this as context drops the callback if the page is destroyed first, and the test
    // inside leaves the button disabled while a fetch is followed.
    QTimer::singleShot(qMax(400, QApplication::doubleClickInterval()), this, [this] {
        if (!isFetching())
            repairButton->setEnabled(true);
    });
}

void KRepairDocHomeWidget::onOpenFyndra()
{
    // Created at the first press and reused afterwards; the page is handed over as its parent.
    if (!dataRecoverMgr)
        dataRecoverMgr = new KDataRecoverMgr(this);
    dataRecoverMgr->run(QStringLiteral("public_backupcenter"), userTypeText());
    postUsageEvent(QStringLiteral("repair"),
                   {{QStringLiteral("action"), QStringLiteral("start_recove")},
                    {QStringLiteral("position"), QStringLiteral("cloud_home")}});
}
