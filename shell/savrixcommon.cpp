#include "savrixcommon.h"

#include "host/kcloudservice.h"
#include "host/kcoreapplication.h"
#include "host/klitestyle.h"
#include "host/ksettings.h"
#include "host/vorn.h"
#include "localbackup/kbackupfilerecord.h"
#include "platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>

int scaledPx(double value)
{
    return qRound(KLiteStyle::dpiScaled(value));
}

int scaledRadius(double radius, int height)
{
    // The integer division rounds down: a radius that scales to 8 on a height of 13 gives 6, so
    // two radii take up 12 and still fit.
    return qMin(scaledPx(radius), height / 2);
}

QString iconPath(const QString& name)
{
    if (KLiteStyle::dpi() >= 2.0)
        return QStringLiteral(":savrix/icons-highdpi/") + name + QStringLiteral(".png");
    return QStringLiteral(":savrix/icons/") + name + QStringLiteral(".png");
}

QIcon makeIcon(const QString& names)
{
    // The place in the list picks the mode: "a;b" sets Normal and Active, ";b" sets only Active.
    // Names after the third are ignored.
    static const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Active, QIcon::Selected};
    const QStringList parts = names.split(QLatin1Char(';'));
    QIcon icon;
    for (int i = 0; i < parts.size() && i < 3; ++i) {
        if (parts.at(i).isEmpty())
            continue;
        const QString path = iconPath(parts.at(i));
        // A name without a resource is left out, since the pixmap loaded below would have no size
        // to give.
        if (!QFile::exists(path))
            continue;
        icon.addFile(path, QPixmap(path).size(), modes[i], QIcon::Off);
    }
    return icon;
}

QString gifPath(const QString& name)
{
    return QStringLiteral(":savrix/icons/") + name + QStringLiteral(".gif");
}

QString fileSizeText(const QString& path)
{
    const qint64 size = savrix::platform::fileSize(path);
    if (size < 0)
        return QStringLiteral("0kb");
    if (size < 1048576)
        return QStringLiteral("%1KB").arg(size / 1024);
    if (size < 1073741824)
        return QStringLiteral("%1MB").arg(double(size) / 1048576.0, 0, 'f', 2);
    return QStringLiteral("%1GB").arg(double(size) / 1073741824.0, 0, 'f', 2);
}

int fileType(const QString& suffix)
{
    return fileTypeFromSuffix(suffix);
}

// Collects the paths by category and starts the launcher once for each category that has any,
// switches first and paths after them: two ovix files and one pdf make two processes. Records of
// other categories are passed over. True means that the list had entries, not that a program
// started.
bool openBackupFiles(const QVector<KBackupFileRecord>& files)
{
    if (files.isEmpty())
        return false;
    const QString launcher = vorn::dirs::compactLaunchExePath();
    struct Group
    {
        int category;
        QStringList switches;
        QStringList paths;
    };
    Group groups[] = {
        {CategoryOvix, {QStringLiteral("/ovix")}, {}},
        {CategoryPrezl, {QStringLiteral("/prezl")}, {}},
        {CategoryGrix, {QStringLiteral("/grix")}, {}},
        {CategoryPdf, {QStringLiteral("/pdf"), QStringLiteral("/extcmd=OpenBackup")}, {}},
    };
    for (const KBackupFileRecord& record : files) {
        for (Group& group : groups) {
            if (group.category == record.fileType)
                group.paths.append(record.filePath);
        }
    }
    for (const Group& group : groups) {
        if (!group.paths.isEmpty())
            QProcess::startDetached(launcher, group.switches + group.paths);
    }
    return true;
}

QRect textRect(const QFont& font, const QString& text)
{
    return QFontMetrics(font).boundingRect(text);
}

int textWidth(const QFont& font, const QString& text)
{
    return qMax(textRect(font, text).width(), QFontMetrics(font).horizontalAdvance(text) + 1);
}

KCloudServiceInterface* cloudService()
{
    // The suite promises the virtual function on its application object, nothing more.
    auto* app = qobject_cast<KCoreApplication*>(QCoreApplication::instance());
    // qobject_cast gives null for a missing application object as well as for one of another
    // class, so both end as "no service".
    return app ? app->cloudService() : nullptr;
}

void getUserInfo(UserInfo& info)
{
    if (KCloudServiceInterface* service = cloudService())
        service->getUserInfo(info);
}

bool isLoggedIn()
{
    UserInfo info;
    getUserInfo(info);
    return info.isLogin;
}

QString userTypeText()
{
    return isLoggedIn() ? QStringLiteral("Login") : QStringLiteral("NoLogin");
}

void showLogin()
{
    if (KCloudServiceInterface* service = cloudService())
        service->showLogin(0, QString(), QString());
}

void logout()
{
    if (KCloudServiceInterface* service = cloudService())
        service->logout(QString());
}

void openUrlSignedIn(const QString& url)
{
    KCloudServiceInterface* service = cloudService();
    // The service opens the link only for a signed-in user. In the other cases the desktop gets
    // it, and TolerantMode lets QUrl mend small errors such as blanks.
    if (service && isLoggedIn()) {
        service->callAsync(QStringLiteral("openVipAutoLoginUrl"), {url}, nullptr, QString());
        return;
    }
    QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

void setRoamingMode(bool on)
{
    if (KCloudServiceInterface* service = cloudService())
        service->callAsync(QStringLiteral("changeRoamingMode"),
                           {on ? QStringLiteral("auto") : QStringLiteral("manual")}, nullptr,
                           QString());
}

QString roamingName()
{
    // Read at the first call and kept, so a change of the setting shows after the next start of
    // the process.
    static const QString name = [] {
        const QString defaultName = QStringLiteral("文档云同步");
        KOvixCloudSettings settings;
        const QByteArray stored =
            settings.value(QStringLiteral("NimboRoamingName"), defaultName.toUtf8().toBase64())
                .toString()
                .toLatin1();
        // The stored name is Base64 of UTF-8 text. The default is encoded before it serves as
        // fallback, so both go through the same decoding. A character outside Base64 makes the
        // decoding fail, and a failed or empty result gives the default name.
        auto decoded = QByteArray::fromBase64Encoding(stored, QByteArray::AbortOnBase64DecodingErrors);
        const QString text = decoded ? QString::fromUtf8(*decoded) : QString();
        return text.isEmpty() ? defaultName : text;
    }();
    return name;
}

QString roamingText(const QString& text)
{
    QString result = text;
    // The phrase is searched for in its translated form, so the text passed in must come from the
    // same translation.
    return result.replace(QObject::tr("auto roaming"), roamingName(), Qt::CaseSensitive);
}

QString roamingFeatureName()
{
    return roamingText(QObject::tr("auto roaming"));
}

QString roamingDescription()
{
    return roamingText(QObject::tr(
        "Documents opened by this computer can be accessed from your mobile phone or other computer"));
}

QString roamingRecommendText()
{
    return QObject::tr("It is recommended that you keep %1 to ensure your documents securely")
        .arg(roamingFeatureName());
}

QString turnOnSyncText()
{
    return QObject::tr("Turn on synchronization");
}

bool isCloudClientInstalled()
{
    KOvixCloudSettings settings;
    const QString lib = settings.value(QStringLiteral("libpath"), QString()).toString();
    return !lib.isEmpty() && QFileInfo(lib).isFile();
}

bool isCloudServiceRunning()
{
    return savrix::platform::namedMutexExists(QStringLiteral("__#_NIMBO_MUTEX_KEY_#__"));
}

int randomNumber(int base, int range)
{
    // Must come first: the remainder by zero below is undefined.
    if (range == 0)
        return base;
    // Seeded anew with the seconds since midnight: calls within one second give the same
    // number. The remainder of a non-negative draw by range lies from 0 to |range| - 1.
    QRandomGenerator generator(quint32(QTime(0, 0).secsTo(QTime::currentTime())));
    // Negated as unsigned, since the smallest int has no positive counterpart in int. A range of
    // -5 gives a span of 5, so with base 10 the result lies from 10 to 14.
    const quint32 span = range < 0 ? 0u - quint32(range) : quint32(range);
    return int(generator.generate() % span) + base;
}

bool isIndependentMode()
{
    return vorn::product::isIndependentMode(true);
}
