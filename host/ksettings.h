#pragma once

#include "kdurablesettings.h"
#include "orbalis_global.h"

#ifndef _WIN32
typedef struct HKEY__* HKEY;
#else
#include <windows.h>
#endif

// The suite's settings stores: INI files of the profile folder (user scope).
class ORBALIS_EXPORT KCommonSettings : public KDurableSettings
{
public:
    explicit KCommonSettings(QObject* parent = nullptr);
};

class ORBALIS_EXPORT KPluginsSettings : public KDurableSettings
{
public:
    explicit KPluginsSettings(QObject* parent = nullptr);
};

class ORBALIS_EXPORT KOvixCloudSettings : public KDurableSettings
{
public:
    explicit KOvixCloudSettings(QObject* parent = nullptr);
};

// One registry key of the suite, as <profile>/registry/<key>.ini.
class ORBALIS_EXPORT KHKSoftwareSettings : public KDurableSettings
{
public:
    KHKSoftwareSettings(HKEY hive, const QString& key, QObject* parent = nullptr);
};
