/*
 * Answers the suite's questions about edition, language and launcher from the common settings,
 * environment variables and built-in defaults. Settings are read anew on each call, so a value
 * stored by setIndependentMode() is what isIndependentMode() reads from then on. The launcher
 * override is the one piece of state held in memory here, and a mutex guards it.
 */
#include "vorn.h"

#include "ksettings.h"
#include "vornseams.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {
// A stored bool that is neither true nor false reads as the fallback.
bool storedBool(const QString& key, bool fallback)
{
    // Compared as trimmed lower-case text: " TRUE " is true, while "yes" or a missing key gives
    // the fallback.
    const QString value = KCommonSettings().value(key).toString().trimmed().toLower();
    if (value == QLatin1String("true") || value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("false") || value == QLatin1String("0"))
        return false;
    return fallback;
}

// "zh_CN.UTF-8", "zh-cn", "zh_Hans_CN" → language "zh", country "CN".
void splitLanguage(QString name, QString* language, QString* country)
{
    const int cut = name.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    if (cut >= 0)
        name.truncate(cut);
    // The last part is taken as the country, so "zh_Hans_CN" splits into three and the script in
    // the middle is dropped.
    const QStringList parts =
        name.trimmed().split(QRegularExpression(QStringLiteral("[_-]")), Qt::SkipEmptyParts);
    *language = parts.value(0).toLower();
    *country = parts.size() > 1 ? parts.last().toUpper() : QString();
}

QBasicMutex g_launcherLock;

// Hands out a reference, so callers hold g_launcherLock for as long as they use it. The local
// static is built on first use, whatever the order of static initialisation.
QString& launcherOverride()
{
    static QString path;
    return path;
}
}

namespace vorn {
namespace product {
int versionID()
{
    bool ok = false;
    const int id = KCommonSettings().value(QStringLiteral("Product/VersionID")).toString().toInt(&ok);
    // A missing or non-numeric value gives 0.
    return ok ? id : 0;
}

bool isSupported(const QString& feature)
{
    if (feature.trimmed().isEmpty())
        return false;
    return storedBool(QStringLiteral("Product/") + feature, false);
}

bool isIndependentMode(bool defaultValue)
{
    // A stored true or false wins; defaultValue counts only when neither is stored.
    return storedBool(QStringLiteral("Product/IndependentMode"), defaultValue);
}
}

namespace i18n {
QString language(LangFormat format, bool useUserSetting)
{
    // The environment variable comes first, even when useUserSetting is false; then the stored
    // language if allowed, then the system locale.
    QString name = qEnvironmentVariable("RAVOVU_LANG").trimmed();
    if (name.isEmpty() && useUserSetting)
        name = KCommonSettings().value(QStringLiteral("Language")).toString().trimmed();
    if (name.isEmpty())
        name = QLocale::system().name();
    QString lang;
    QString country;
    splitLanguage(name, &lang, &country);
    // The "C" and "POSIX" locales name no language, so "C.UTF-8" becomes en_US.
    if (lang.isEmpty() || lang == QLatin1String("c") || lang == QLatin1String("posix")) {
        lang = QStringLiteral("en");
        country = QStringLiteral("US");
    }
    // Without a country there is nothing to join: "zh" stays "zh" in each format, with no trailing
    // separator.
    if (format == LangFormatShort || country.isEmpty())
        return lang;
    return lang + (format == LangFormatDash ? QLatin1Char('-') : QLatin1Char('_')) + country;
}

QStringList getFilePaths(const QString& dir, const QString& file, const QString& lang)
{
    QStringList folders;
    if (!lang.trimmed().isEmpty())
        folders.append(lang.trimmed());
    // A blank lang leaves just the default folder, and lang "default" is not searched twice.
    if (!folders.contains(QStringLiteral("default")))
        folders.append(QStringLiteral("default"));
    QStringList found;
    for (const QString& folder : folders) {
        const QString path = QDir::cleanPath(dir + QLatin1Char('/') + folder + QLatin1Char('/') + file);
        if (QFileInfo(path).isFile())
            found.append(path);
    }
    return found;
}
}

namespace dirs {
QString compactLaunchExePath()
{
    {
        // The inner block releases the lock before the environment is read; the returned string is
        // copied while it is still held.
        QMutexLocker locker(&g_launcherLock);
        if (!launcherOverride().isEmpty())
            return launcherOverride();
    }
    const QString fromEnv = qEnvironmentVariable("RAVOVU_LAUNCHER");
    if (!fromEnv.isEmpty())
        return fromEnv;
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("ravovu.exe");
#else
    const QString name = QStringLiteral("ravovu");
#endif
    // Without an application object there is no executable folder to look in.
    if (!QCoreApplication::instance())
        return name;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}
}
}

namespace orbalis {
namespace standin {
void setIndependentMode(bool independent)
{
    KCommonSettings settings;
    settings.setValue(QStringLiteral("Product/IndependentMode"), independent);
}

void setCompactLaunchExePath(const QString& path)
{
    QMutexLocker locker(&g_launcherLock);
    // An empty path clears the override, so the environment variable and the application folder
    // count again.
    launcherOverride() = path;
}
}
}
