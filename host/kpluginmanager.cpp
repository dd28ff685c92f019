#include "kpluginmanager.h"

#include "kdurablesettings.h"

#include "kprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

namespace {
const QString kSavrix = QStringLiteral("savrix");
const QString kMendora = QStringLiteral("mendora");

bool validId(const QString& id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..")
        && !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\'));
}

// A package may only name a file inside its own folder.
QString safeRelative(const QString& file)
{
    const QString clean = QDir::cleanPath(QString(file).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (clean.isEmpty() || clean == QLatin1String(".") || QDir::isAbsolutePath(clean)
        || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
        return QString();
    return clean;
}

QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result().toHex();
}
}

// ---- KPlugin --------------------------------------------------------------------------

KPlugin::KPlugin(const QString& id, QObject* parent)
    // A deep copy: the id may come from an add-on's literal, and the add-on may be unloaded.
    : QObject(parent), m_id(id.constData(), id.size()), m_dir(orbalis::profilePath(QStringLiteral("plugins/") + id)),
      m_packageDir(orbalis::profilePath(QStringLiteral("packages/") + id))
{
    if (id == kSavrix)
        m_props.insert("version", QStringLiteral("1.0.0"));
    QSettings ini(m_dir + QStringLiteral("/plugin.ini"), QSettings::IniFormat);
    const auto keys = ini.childKeys();
    for (const QString& key : keys) {
        if (key != QLatin1String("file"))
            m_props.insert(key.toUtf8(), ini.value(key));
    }
}

QString KPlugin::localPath() const
{
    return m_dir;
}

QVariant KPlugin::getProp(const char* name) const
{
    return m_props.value(QByteArray(name));
}

bool KPlugin::installedAndVerified() const
{
    if (m_id == kSavrix)
        return true; // the add-on itself is loaded by then
    const QString iniPath = m_dir + QStringLiteral("/plugin.ini");
    if (!QFileInfo(iniPath).isFile())
        return false;
    QSettings ini(iniPath, QSettings::IniFormat);
    if (!ini.contains(QStringLiteral("file")))
        return m_id != kMendora; // a plug-in without a tool is ready once it is there
    const QString file = safeRelative(ini.value(QStringLiteral("file")).toString());
    const QByteArray digest = ini.value(QStringLiteral("sha256")).toString().trimmed().toLower().toLatin1();
    if (file.isEmpty() || digest.isEmpty())
        return false;
    return fileDigest(m_dir + QLatin1Char('/') + file) == digest;
}

bool KPlugin::verifyFile(const QString& path) const
{
    const QString iniPath = m_dir + QStringLiteral("/plugin.ini");
    if (path.isEmpty() || !QFileInfo(iniPath).isFile())
        return false;
    QSettings ini(iniPath, QSettings::IniFormat);
    const QString file = safeRelative(ini.value(QStringLiteral("file")).toString());
    const QByteArray digest =
        ini.value(QStringLiteral("sha256")).toString().trimmed().toLower().toLatin1();
    if (file.isEmpty() || digest.isEmpty())
        return false;
    const QString declared =
        QDir::cleanPath(QFileInfo(m_dir + QLatin1Char('/') + file).absoluteFilePath());
    if (QDir::cleanPath(QFileInfo(path).absoluteFilePath()) != declared)
        return false;
    return fileDigest(declared) == digest;
}

int KPlugin::load(unsigned, unsigned)
{
    if (m_state == StateFetching)
        return m_state;
    if (m_unavailable) {
        m_state = StateFailed;
        return m_state;
    }
    if (installedAndVerified()) {
        m_state = StateReady;
        return m_state;
    }

    m_state = StateFetching;
    m_done = 0;
    m_total = 0;
    m_hash.reset();
    QSettings package(m_packageDir + QStringLiteral("/package.ini"), QSettings::IniFormat);
    m_fetchFile = safeRelative(package.value(QStringLiteral("file")).toString());
    m_fetchDigest = package.value(QStringLiteral("sha256")).toString().trimmed().toLower();
    m_fetchVersion = package.value(QStringLiteral("version")).toString();
    const QFileInfo source(m_packageDir + QLatin1Char('/') + m_fetchFile);
    if (m_fetchFile.isEmpty() || m_fetchDigest.isEmpty() || !source.isFile()) {
        // Reported later, like every outcome of a fetch: callers connect after load().
        QTimer::singleShot(0, this, [this] { finishFetch(false); });
        return m_state;
    }
    m_total = source.size();
    const QString target = m_dir + QLatin1Char('/') + m_fetchFile;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target + QStringLiteral(".part"));

    if (!m_fetchTimer) {
        m_fetchTimer = new QTimer(this);
        connect(m_fetchTimer, &QTimer::timeout, this, &KPlugin::fetchStep);
    }
    m_fetchTimer->setInterval(m_tickMs);
    m_fetchTimer->start();
    return m_state;
}

void KPlugin::fetchStep()
{
    const QString sourcePath = m_packageDir + QLatin1Char('/') + m_fetchFile;
    const QString partPath = m_dir + QLatin1Char('/') + m_fetchFile + QStringLiteral(".part");
    QFile source(sourcePath);
    QFile part(partPath);
    if (!source.open(QIODevice::ReadOnly) || !source.seek(m_done)
        || !part.open(QIODevice::WriteOnly | QIODevice::Append)) {
        finishFetch(false);
        return;
    }
    const QByteArray chunk = source.read(m_chunk);
    if (!chunk.isEmpty()) {
        if (part.write(chunk) != chunk.size()) {
            part.close();
            finishFetch(false);
            return;
        }
        m_hash.addData(chunk);
        m_done += chunk.size();
    }
    part.close();
    // A package that grew while being copied counts with its new size.
    m_total = qMax(m_total, m_done);
    emit loadProgress(m_total, m_done);
    if (chunk.size() < m_chunk || source.atEnd())
        finishFetch(QString::fromLatin1(m_hash.result().toHex()) == m_fetchDigest);
}

void KPlugin::finishFetch(bool ok)
{
    if (m_state != StateFetching)
        return;
    if (m_fetchTimer)
        m_fetchTimer->stop();
    const QString target = m_dir + QLatin1Char('/') + m_fetchFile;
    const QString partPath = target + QStringLiteral(".part");
    if (ok && !m_fetchFile.isEmpty()) {
        QFile::remove(target);
        ok = QFile::rename(partPath, target);
        if (ok) // a tool must stay runnable
            QFile::setPermissions(target, QFileInfo(m_packageDir + QLatin1Char('/') + m_fetchFile).permissions());
        if (ok) {
            KDurableSettings ini(m_dir + QStringLiteral("/plugin.ini"));
            ini.setValue(QStringLiteral("file"), m_fetchFile);
            ini.setValue(QStringLiteral("sha256"), m_fetchDigest);
            m_props.insert("sha256", m_fetchDigest);
            if (!m_fetchVersion.isEmpty()) {
                ini.setValue(QStringLiteral("version"), m_fetchVersion);
                m_props.insert("version", m_fetchVersion);
            }
            ini.sync();
            ok = ini.status() == QSettings::NoError;
        }
    }
    if (!ok && !m_fetchFile.isEmpty())
        QFile::remove(partPath); // an unverified copy never stays behind
    m_state = ok ? StateReady : StateFailed;
    if (ok)
        emit loadSuccess();
    else
        emit loadFailed();
}

// ---- KPluginManager -------------------------------------------------------------------

KPluginManager::KPluginManager(QObject* parent) : QObject(parent) {}

bool KPluginManager::loaded() const
{
    return true;
}

KPlugin* KPluginManager::getPlugin(const QString& id)
{
    if (!validId(id))
        return nullptr;
    const QString profile = orbalis::profileDir();
    const QString key = profile + QLatin1Char('\n') + id;
    if (KPlugin* known = m_plugins.value(key))
        return known;
    const bool exists = id == kSavrix || id == kMendora
        || QFileInfo(profile + QStringLiteral("/plugins/") + id).isDir()
        || QFileInfo(profile + QStringLiteral("/packages/") + id).isDir();
    if (!exists)
        return nullptr;
    auto* plugin = new KPlugin(id, this);
    m_plugins.insert(key, plugin);
    return plugin;
}
