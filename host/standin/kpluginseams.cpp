#include "kpluginseams.h"

#include <QTimer>

// Reaches the plug-in's private state for the seams below.
class KPluginSeams
{
public:
    static void setProp(KPlugin* plugin, const char* name, const QVariant& value)
    {
        plugin->m_props.insert(QByteArray(name), value);
    }
    static void setFetchStep(KPlugin* plugin, int tickMs, qint64 chunkBytes)
    {
        plugin->m_tickMs = qMax(0, tickMs);
        plugin->m_chunk = qMax<qint64>(1, chunkBytes);
        if (plugin->m_fetchTimer)
            plugin->m_fetchTimer->setInterval(plugin->m_tickMs);
    }
    static void setLocalPath(KPlugin* plugin, const QString& path) { plugin->m_dir = path; }
    static void setUnavailable(KPlugin* plugin, bool unavailable)
    {
        plugin->m_unavailable = unavailable;
    }
    static bool verifyFile(const KPlugin* plugin, const QString& path)
    {
        return plugin->verifyFile(path);
    }
};

namespace orbalis {
namespace standin {

void setProp(KPlugin* plugin, const char* name, const QVariant& value)
{
    KPluginSeams::setProp(plugin, name, value);
}

void setFetchStep(KPlugin* plugin, int tickMs, qint64 chunkBytes)
{
    KPluginSeams::setFetchStep(plugin, tickMs, chunkBytes);
}

void setLocalPath(KPlugin* plugin, const QString& path)
{
    KPluginSeams::setLocalPath(plugin, path);
}

void setUnavailable(KPlugin* plugin, bool unavailable)
{
    KPluginSeams::setUnavailable(plugin, unavailable);
}

bool verifyFile(const KPlugin* plugin, const QString& path)
{
    return KPluginSeams::verifyFile(plugin, path);
}

}
}
