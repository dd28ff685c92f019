#include "ksettings.h"

#include "kprofile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {
QString storePath(const QString& name)
{
    return orbalis::profilePath(name);
}

// A registry key such as "Software\Ovix\Patchory" becomes registry/Software/Ovix/Patchory.ini;
// "." and ".." parts are dropped so that no key leaves the registry folder.
QString registryPath(const QString& key)
{
    QStringList parts;
    const auto partList = QString(key).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : partList) {
        if (part != QLatin1String(".") && part != QLatin1String(".."))
            parts.append(part);
    }
    if (parts.isEmpty())
        parts.append(QStringLiteral("default"));
    const QString path = orbalis::profilePath(QStringLiteral("registry/") + parts.join(QLatin1Char('/'))
                                              + QStringLiteral(".ini"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}
}

KCommonSettings::KCommonSettings(QObject* parent)
    : KDurableSettings(storePath(QStringLiteral("common.ini")), parent)
{
}

KPluginsSettings::KPluginsSettings(QObject* parent)
    : KDurableSettings(storePath(QStringLiteral("plugins.ini")), parent)
{
}

KOvixCloudSettings::KOvixCloudSettings(QObject* parent)
    : KDurableSettings(storePath(QStringLiteral("cloud.ini")), parent)
{
}

KHKSoftwareSettings::KHKSoftwareSettings(HKEY, const QString& key, QObject* parent)
    : KDurableSettings(registryPath(key), parent)
{
}
